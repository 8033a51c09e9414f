// Registration of the shell icon handler and icon overlay with regsvr32,
// and the check that both are in place.
#include "QelUtils.h"
#include "shell/component_set.h"
#include "shell/registry_values.h"

#include <shellapi.h>
#include <shlobj.h>

#include <string>

using namespace qel_internal;

namespace {

// Used in two ways: as the text IsRegisterComponent compares with the registry, case ignored, and
// as the part of the CLSID path ServerFileExists builds. The braces belong to both.
const wchar_t kIconHandlerClass[] = L"{30CFDADD-BFAD-42A1-90AC-4B567E9302A7}";
const wchar_t kIconOverlayClass[] = L"{02A40044-8D0C-4117-BBB4-C99146DAB111}";
const wchar_t kOverlayIdentifier[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellIconOverlayIdentifiers\\0QelNormal";

// Only the two "not found" errors count as absence. Any other failure, such as denied access,
// gives true, so a file that merely cannot be inspected does not make a component look
// unregistered.
bool FileMayExist(const std::wstring& path) {
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    const DWORD error = GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

// Reads the DLL path registered for the class, then looks for that file. MAX_PATH (260) includes
// the terminator here, so a path of 259 characters is accepted and one of 260 gives false.
bool ServerFileExists(const wchar_t* classId, REGSAM view) {
    const std::wstring key = std::wstring(L"CLSID\\") + classId + L"\\InprocServer32";
    std::wstring path;
    return ReadDefaultValue(HKEY_CLASSES_ROOT, key.c_str(), view, path, MAX_PATH) && FileMayExist(path);
}

// regsvr32 of this system's own folder, so no copy elsewhere on the search
// path is started in its place.
std::wstring Regsvr32Path() {
    wchar_t system[MAX_PATH] = {};
    UINT n = GetSystemDirectoryW(system, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return L"regsvr32.exe";
    return std::wstring(system) + L"\\regsvr32.exe";
}

// kNotStarted covers a missing data folder as well as a failed launch. kFailed means that regsvr32
// ran but did not report exit code 0.
enum class Regsvr32Outcome { kNotStarted, kFailed, kDone };

Regsvr32Outcome RunRegsvr32(const wchar_t* switches, const wchar_t* component) {
    const wchar_t* data = QelUtilsBase::GetQelAppDataDirPath();
    if (!data) return Regsvr32Outcome::kNotStarted;
    const std::wstring file = Regsvr32Path();
    const std::wstring parameters =
        std::wstring(switches) + L" \"" + data + L"\\com\\" + component + L"\"";
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    // SEE_MASK_NOCLOSEPROCESS makes the call return a process handle, without which there would be
    // nothing to wait on; closing it is then this function's job.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpFile = file.c_str();
    info.lpParameters = parameters.c_str();
    info.nShow = SW_HIDE;
    if (!ShellExecuteExW(&info) || !info.hProcess) return Regsvr32Outcome::kNotStarted;
    WaitForSingleObject(info.hProcess, INFINITE);
    // Preset to a failure code, so if GetExitCodeProcess fails the outcome is kFailed and not
    // kDone.
    DWORD exitCode = 1;
    GetExitCodeProcess(info.hProcess, &exitCode);
    CloseHandle(info.hProcess);
    return exitCode == 0 ? Regsvr32Outcome::kDone : Regsvr32Outcome::kFailed;
}

// Runs regsvr32 on both components in the given order. A component that
// regsvr32 could not (un)register makes the result 0 without keeping the
// other from being tried.
int RunOnComponents(const wchar_t* switches, ComponentSlot first, ComponentSlot second) {
    const ComponentName* set = ComponentsOfWindows();
    int result = 1;
    for (ComponentSlot slot : {first, second}) {
        const Regsvr32Outcome outcome = RunRegsvr32(switches, set[slot]);
        if (outcome == Regsvr32Outcome::kNotStarted) return 0;
        if (outcome == Regsvr32Outcome::kFailed) result = 0;
    }
    // Sent after a kFailed outcome too, since the other component may still have changed what the
    // shell has to reload.
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    return result;
}

}  // namespace

// The chain stops at the first check that fails. All five use the same registry view, and the file
// checks come last because they matter only once the classes are named in the right places.
int QelUtilsBase::IsRegisterComponent() {
    const REGSAM view = ShellRegistryView();
    return DefaultValueEquals(HKEY_CLASSES_ROOT, L"apkfile\\ShellEx\\IconHandler", view, kIconHandlerClass) &&
           DefaultValueEquals(HKEY_CLASSES_ROOT, L"gpkfile\\ShellEx\\IconHandler", view, kIconHandlerClass) &&
           DefaultValueEquals(HKEY_LOCAL_MACHINE, kOverlayIdentifier, view, kIconOverlayClass, 256) &&
           ServerFileExists(kIconHandlerClass, view) && ServerFileExists(kIconOverlayClass, view);
}

int QelUtilsBase::RegisterComponent() {
    return RunOnComponents(L" /s", kIconHandlerSlot, kIconOverlaySlot);
}

// Takes the components in the reverse order of RegisterComponent.
int QelUtilsBase::UnRegisterComponent() {
    return RunOnComponents(L" /u /s", kIconOverlaySlot, kIconHandlerSlot);
}
