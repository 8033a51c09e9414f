/*
 * Checks package names and phone paths against a small ASCII alphabet and works out the folder an
 * uninstall may delete. The uninstall tests the path it was given, has PackageDataFolder turn it
 * into the package's own folder, and deletes that only after IsPackageDataFolder accepts it and
 * ConfirmDataFolderDelete returns nonzero. The folder then becomes either a PC path through
 * PhonePathToDrivePath or a quoted shell argument through ShellQuote.
 */
#include "install/phone_paths.h"

#include <cwctype>

namespace qel_gpk {
namespace {

bool IsNameCharacter(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
           c == L'_' || c == L'.';
}

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(towlower(c));
    return text;
}

bool EndsWith(const std::wstring& text, const std::wstring& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

bool IsSafePackageName(const std::wstring& name) {
    // Single dots pass the character test below, so a doubled one has to be refused separately.
    if (name.empty() || name.find(L"..") != std::wstring::npos) return false;
    for (wchar_t c : name) {
        if (!IsNameCharacter(c)) return false;
    }
    return true;
}

bool IsSafePhonePath(const std::wstring& path) {
    if (path.size() < 2 || path[0] != L'/' || path.find(L"..") != std::wstring::npos) return false;
    for (wchar_t c : path) {
        if (!IsNameCharacter(c) && c != L'/') return false;
    }
    return true;
}

std::wstring ShellQuote(const std::wstring& text) {
    std::wstring quoted = L"'";
    for (wchar_t c : text) {
        if (c == L'\'') {
            // A quote cannot be escaped inside single quotes, so this closes them, adds an escaped
            // quote and reopens them: a'b becomes 'a'\''b'.
            quoted += L"'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + L"'";
}

std::wstring PackageDataFolder(const std::wstring& packageName, const std::wstring& path) {
    const std::wstring package = Lower(packageName);
    std::wstring folder = Lower(path);
    // The bare "android" comes last because it also matches inside the two longer roots; tried
    // first, it would put "obb/" after a data path.
    static const wchar_t* const kRoots[] = {L"android/data", L"android/obb", L"android"};
    for (const wchar_t* root : kRoots) {
        const size_t at = folder.find(root);
        if (at == std::wstring::npos) continue;
        const size_t end = at + std::wstring(root).size();
        if (folder.find(package, end) != std::wstring::npos) return folder;
        if (!EndsWith(folder, L"/")) folder += L"/";
        if (std::wstring(root) == L"android") folder += L"obb/";
        return folder + package;
    }
    if (folder.size() > 6 && folder.find(package, 6) != std::wstring::npos) return folder;
    return folder + L"/" + package;
}

bool IsPackageDataFolder(const std::wstring& folder, const std::wstring& packageName) {
    if (!IsSafePhonePath(folder) || !IsSafePackageName(packageName)) return false;
    const std::wstring lowerFolder = Lower(folder);
    const std::wstring package = Lower(packageName);
    for (const wchar_t* card : {L"/sdcard", L"/mnt/sdcard"}) {
        for (const wchar_t* kind : {L"/android/data/", L"/android/obb/"}) {
            const std::wstring own = std::wstring(card) + kind + package;
            if (lowerFolder.compare(0, own.size(), own) != 0) continue;
            // The match must end at a folder boundary: for com.foo,
            // /sdcard/android/data/com.foobar shares the prefix but has "b" next and is refused.
            if (lowerFolder.size() == own.size() || lowerFolder[own.size()] == L'/') return true;
        }
    }
    return false;
}

int PhonePathToDrivePath(const std::wstring& drivePath, int mode, const std::wstring& phonePath,
                         std::wstring& pcPath) {
    const size_t at = phonePath.find(L"sdcard");
    if (at == std::wstring::npos) return 0;
    const size_t restAt = at + 7;
    std::wstring path = mode == 1 ? drivePath : std::wstring();
    path += restAt < phonePath.size() ? phonePath.substr(restAt) : std::wstring();
    if (mode == 1) {
        for (wchar_t& c : path) {
            if (c == L'/') c = L'\\';
        }
    }
    pcPath = path.substr(0, 260);
    return 1;
}

int ConfirmDataFolderDelete(const std::wstring& folder, ConfirmProc confirm) {
    for (const wchar_t* root : {L"/sdcard", L"/android"}) {
        const size_t at = folder.find(root);
        if (at == std::wstring::npos) continue;
        // Counts what follows the root; one character is let through for a trailing slash.
        // /sdcard/ leaves 8 - 7 - 0 = 1 and asks, /sdcard/music leaves 6 and does not.
        const size_t after = folder.size() - std::wstring(root).size() - at;
        if (after > 1) continue;
        if (!confirm) return 0;
        const std::wstring question = L"你确定要删除 " + folder + L" 目录？";
        return confirm(question.c_str());
    }
    return 1;
}

}  // namespace qel_gpk
