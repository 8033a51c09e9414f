// File associations and the "tobrelin" URL scheme whose links start a
// download in the sibling download manager.
#include "QelUtils.h"
#include "core/module_state.h"
#include "shell/registry_values.h"

#include <shlobj.h>

#include <string>

using namespace qel_internal;

namespace {

// The name is repeated inside kSchemeIcon, kSchemeCommand and the paths in UnRegisterUrlProtocol;
// a change has to be made in all of them.
const wchar_t kScheme[] = L"tobrelin";
const wchar_t kSchemeTitle[] = L"URL:QEL Protocol";
const wchar_t kSchemeIcon[] = L"tobrelin\\DefaultIcon";
const wchar_t kSchemeCommand[] = L"tobrelin\\shell\\open\\command";
// Used by CheckUrlProtocol only, and it includes the terminator: a stored value of 511 characters
// can still match, one of 512 cannot.
const DWORD kSchemeValueChars = 512;

// Shared by CheckFileRelation and RegisterFileRelation, so the text looked for is the text that
// was written. The quotes around %1 keep a file name with spaces in one argument.
std::wstring OpenCommandOf(const wchar_t* programPath) {
    return std::wstring(programPath) + L" \"%1\"";
}

// For C:\Qel\QelDownload.exe this gives "C:\Qel\QelDownload.exe" /d "%1", with the clicked link in
// place of %1.
std::wstring DownloadCommandOf(const wchar_t* programPath) {
    return L"\"" + std::wstring(programPath) + L"\" /d \"%1\"";
}

// SHCNE_ASSOCCHANGED concerns no single item, so both item pointers are null, and it requires
// SHCNF_IDLIST.
void NotifyAssociationsChanged() { SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr); }

}  // namespace

// Follows the link from the extension to progId and from there to the open command. Icon,
// description and URL scheme are not compared, so a change in those alone goes unnoticed here.
int QelUtilsBase::CheckFileRelation(const wchar_t* extension, const wchar_t* progId,
                                    const wchar_t* programPath) {
    if (!extension || !progId || !programPath) return 0;
    const std::wstring command = std::wstring(progId) + L"\\Shell\\Open\\Command";
    return DefaultValueEquals(HKEY_CLASSES_ROOT, extension, 0, progId) &&
           DefaultValueEquals(HKEY_CLASSES_ROOT, command.c_str(), 0, OpenCommandOf(programPath).c_str());
}

int QelUtilsBase::RegisterFileRelation(const wchar_t* extension, const wchar_t* programPath,
                                       const wchar_t* progId, const wchar_t* icon,
                                       const wchar_t* description) {
    if (!extension || !programPath || !progId || !icon || !description) return 0;
    const std::wstring key(progId);
    // The chain stops at the first write that fails, and the keys written before it stay. For .apk
    // and apkfile, the default value of .apk becomes apkfile, and the command goes to
    // apkfile\Shell\Open\Command.
    const bool written =
        WriteDefaultValue(HKEY_CLASSES_ROOT, extension, 0, progId) &&
        WriteDefaultValue(HKEY_CLASSES_ROOT, progId, 0, description) &&
        WriteDefaultValue(HKEY_CLASSES_ROOT, (key + L"\\DefaultIcon").c_str(), 0, icon) &&
        WriteDefaultValue(HKEY_CLASSES_ROOT, (key + L"\\Shell").c_str(), 0, L"Open") &&
        WriteDefaultValue(HKEY_CLASSES_ROOT, (key + L"\\Shell\\Open\\Command").c_str(), 0,
                          OpenCommandOf(programPath).c_str());
    if (!written) return 0;
    // The URL scheme starts QelDownload.exe from the library's own folder, not the programPath
    // that opens the files.
    const std::wstring downloader = std::wstring(ModuleDir()) + L"\\QelDownload.exe";
    if (!RegisterUrlProtocol(downloader.c_str())) return 0;
    NotifyAssociationsChanged();
    return 1;
}

void QelUtilsBase::UnRegisterFileRelation(const wchar_t* extension, const wchar_t* progId) {
    if (!extension || !progId) return;
    const std::wstring key(progId);
    // Works from the deepest key upwards, because a key with sub-keys cannot be deleted this way.
    // In another order the parent would survive, and without notice, as errors are ignored.
    DeleteChildKey(HKEY_CLASSES_ROOT, (key + L"\\Shell\\Open").c_str(), L"Command", 0);
    DeleteChildKey(HKEY_CLASSES_ROOT, (key + L"\\Shell").c_str(), L"Open", 0);
    DeleteChildKey(HKEY_CLASSES_ROOT, progId, L"Shell", 0);
    DeleteChildKey(HKEY_CLASSES_ROOT, progId, L"DefaultIcon", 0);
    RegDeleteKeyW(HKEY_CLASSES_ROOT, progId);
    RegDeleteKeyW(HKEY_CLASSES_ROOT, extension);
    // Undoes the RegisterUrlProtocol call made by RegisterFileRelation. There is one scheme,
    // whatever the number of registered extensions.
    UnRegisterUrlProtocol();
    NotifyAssociationsChanged();
}

int QelUtilsBase::CheckUrlProtocol(const wchar_t* programPath) {
    if (!programPath) return 0;
    const REGSAM view = ShellRegistryView();
    std::wstring title;
    // The title has to match exactly, case included, unlike the icon and command below, which
    // DefaultValueEquals compares without regard to case.
    if (!ReadDefaultValue(HKEY_CLASSES_ROOT, kScheme, view, title, kSchemeValueChars, L"URL Protocol") ||
        title != kSchemeTitle)
        return 0;
    return DefaultValueEquals(HKEY_CLASSES_ROOT, kSchemeIcon, view, programPath, kSchemeValueChars) &&
           DefaultValueEquals(HKEY_CLASSES_ROOT, kSchemeCommand, view,
                              DownloadCommandOf(programPath).c_str(), kSchemeValueChars);
}

// The empty "URL Protocol" value is what marks the key as a URL scheme for Windows. The shell is
// not notified here; RegisterFileRelation does that once everything is written.
int QelUtilsBase::RegisterUrlProtocol(const wchar_t* programPath) {
    if (!programPath) return 0;
    const REGSAM view = ShellRegistryView();
    return WriteDefaultValue(HKEY_CLASSES_ROOT, kScheme, view, kSchemeTitle, L"URL Protocol") &&
           WriteDefaultValue(HKEY_CLASSES_ROOT, kSchemeIcon, view, programPath) &&
           WriteDefaultValue(HKEY_CLASSES_ROOT, kSchemeCommand, view, DownloadCommandOf(programPath).c_str());
}

void QelUtilsBase::UnRegisterUrlProtocol() {
    const REGSAM view = ShellRegistryView();
    // Same order as for file relations: command, open and shell go before the scheme key, which
    // must have no sub-keys left when its turn comes.
    DeleteChildKey(HKEY_CLASSES_ROOT, L"tobrelin\\shell\\open", L"command", view);
    DeleteChildKey(HKEY_CLASSES_ROOT, L"tobrelin\\shell", L"open", view);
    DeleteChildKey(HKEY_CLASSES_ROOT, kScheme, L"shell", view);
    DeleteChildKey(HKEY_CLASSES_ROOT, kScheme, L"DefaultIcon", view);
    // The scheme key goes in the view it was written in, so nothing is left
    // behind where the 64-bit view is a separate tree.
    RegDeleteKeyExW(HKEY_CLASSES_ROOT, kScheme, view, 0);
}
