// The data files of an unpacked GPK and the phone path of each.
#include "core/settings.h"
#include "device/adb_calls.h"
#include "install/gpk_push.h"

#include <windows.h>

#include <cwctype>

namespace qel_gpk {
namespace {

// Walks a folder tree: the files of a folder first, then its sub-folders.
class CBrowseDir {
public:
    virtual ~CBrowseDir() = default;

    // False when a visit stopped the walk.
    bool WalkFolder(const std::wstring& folder, const wchar_t* pattern) {
        WIN32_FIND_DATAW entry;
        HANDLE find = FindFirstFileW((folder + pattern).c_str(), &entry);
        if (find != INVALID_HANDLE_VALUE) {
            bool go = true;
            do {
                if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) go = VisitFile(folder + entry.cFileName);
            } while (go && FindNextFileW(find, &entry));
            FindClose(find);
            if (!go) return false;
        }
        find = FindFirstFileW((folder + L"*.*").c_str(), &entry);
        if (find == INVALID_HANDLE_VALUE) return true;
        bool go = true;
        do {
            const std::wstring name = entry.cFileName;
            if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name == L"." || name == L"..") continue;
            go = WalkFolder(folder + name + L"\\", pattern);
        } while (go && FindNextFileW(find, &entry));
        FindClose(find);
        return go;
    }

protected:
    // False stops the walk.
    virtual bool VisitFile(const std::wstring& path) = 0;
};

// Collects the data files below the unpack folder. The package's own files
// are recognised within the package, never by the folders around it.
class DataFileWalk : public CBrowseDir {
public:
    explicit DataFileWalk(const std::wstring& root) : root_(root) {}
    std::vector<std::wstring> files;

protected:
    bool VisitFile(const std::wstring& path) override {
        const std::wstring inside = path.substr(root_.size());
        for (const wchar_t* own : {L".apk", L"mainifest.dat", L"icon.png", L"md5.dat"}) {
            if (inside.find(own) != std::wstring::npos) return true;
        }
        files.push_back(path);
        return true;
    }

private:
    std::wstring root_;
};

bool IsObbFile(const std::wstring& path) {
    const std::wstring name = path.substr(path.rfind(L'\\') + 1);
    if (name.find(L'.') == std::wstring::npos || path.size() < 3) return false;
    std::wstring tail = path.substr(path.size() - 3);
    for (wchar_t& c : tail) c = static_cast<wchar_t>(towlower(c));
    return tail == L"obb";
}

void ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to) {
    for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// The part of a data file's path below its top data folder, which the
// phone folder stands for.
std::wstring PathBelowTopFolder(const std::wstring& file, size_t unpackLength) {
    std::wstring rest = file.substr(unpackLength);
    rest = rest.substr(rest.find(L'\\') + 1);
    const size_t slash = rest.find(L'\\');
    if (slash != std::wstring::npos) rest = rest.substr(slash + 1);
    for (wchar_t& c : rest) {
        if (c == L'\\') c = L'/';
    }
    return rest;
}

}  // namespace

int ProbeEmulatedObbFolder() {
    int errorClass = 0;
    std::string output;
    ExecuteAdbCommand(OwnAdbCommandLine(L" shell /mnt/shell/emulated/obb"), errorClass, output, LongIdleMs());
    GpkPushState().emulatedObb = output.find("directory") != std::string::npos;
    return 1;
}

bool CollectGpkDataFiles(const std::wstring& phoneFolder, const std::wstring& unpackFolder) {
    PushState& state = GpkPushState();
    wchar_t absolute[MAX_PATH] = {};
    const DWORD n = GetFullPathNameW(unpackFolder.c_str(), MAX_PATH, absolute, nullptr);
    if (n == 0 || n >= MAX_PATH) return false;
    std::wstring unpack = absolute;
    if (!unpack.empty() && unpack.back() == L'\\') unpack.pop_back();
    DataFileWalk walk(unpack);
    walk.WalkFolder(unpack + L"\\", L"*.*");
    state.dataFiles = walk.files;
    state.phonePaths.clear();
    std::wstring phone = phoneFolder;
    if (phone.empty() || phone.back() != L'/') phone += L"/";
    for (const std::wstring& file : state.dataFiles) {
        if (IsObbFile(file) && state.sdkLevel >= 17 && state.emulatedObb) {
            ReplaceAll(phone, L"/sdcard/Android/obb/", L"/mnt/shell/emulated/obb/");
        }
        state.phonePaths.push_back(phone + PathBelowTopFolder(file, unpack.size()));
    }
    return true;
}

}  // namespace qel_gpk
