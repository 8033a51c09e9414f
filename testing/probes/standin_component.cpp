// A stand-in for the shell components that regsvr32 registers: its entry
// points write the keys the real icon handler or icon overlay writes (the
// overlay when its file name says so) and note each call, one line
// "register <file>" or "unregister <file>", in registrations.txt beside it.
// A file named "<file>.fail" beside it makes registration fail.
#include <windows.h>

#include <cwchar>
#include <string>

namespace {

const wchar_t kIconHandlerClass[] = L"{30CFDADD-BFAD-42A1-90AC-4B567E9302A7}";
const wchar_t kIconOverlayClass[] = L"{02A40044-8D0C-4117-BBB4-C99146DAB111}";
const wchar_t kOverlayIdentifier[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellIconOverlayIdentifiers\\0QelNormal";

// Needed to ask for this DLL's own path; a null module would give the path of the program that
// loaded it.
HMODULE g_module;

struct Self {
    std::wstring path, folder, name;
    bool overlay;
};

// For C:\t\IconOverlay.dll the folder is C:\t, without a closing backslash, and overlay is true.
// Only the comparison uses lower case; the name keeps its spelling for the note.
Self WhoAmI() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(g_module, path, MAX_PATH);
    Self self;
    self.path = path;
    const size_t slash = self.path.rfind(L'\\');
    self.folder = self.path.substr(0, slash);
    self.name = self.path.substr(slash + 1);
    std::wstring lower = self.name;
    for (wchar_t& c : lower) c = towlower(c);
    self.overlay = lower.find(L"iconoverlay") != std::wstring::npos;
    return self;
}

void Note(const Self& self, const char* what) {
    // Append access puts each line after the earlier ones, and OPEN_ALWAYS creates the file at the
    // first call. If it cannot be opened, the note is dropped and the registration goes on.
    HANDLE file = CreateFileW((self.folder + L"\\registrations.txt").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    char name[MAX_PATH] = {};
    WideCharToMultiByte(CP_UTF8, 0, self.name.c_str(), -1, name, MAX_PATH, nullptr, nullptr);
    std::string line = std::string(what) + " " + name + "\n";
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
}

bool SetDefault(HKEY root, const std::wstring& key, const std::wstring& value) {
    // A null value name sets the key's default value, and a missing key is created. The size is in
    // bytes with the terminating zero: two characters make 6.
    return RegSetKeyValueW(root, key.c_str(), nullptr, REG_SZ, value.c_str(),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

const wchar_t* ClassOf(const Self& self) { return self.overlay ? kIconOverlayClass : kIconHandlerClass; }

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) g_module = module;
    return TRUE;
}

extern "C" __declspec(dllexport) HRESULT WINAPI DllRegisterServer() {
    const Self self = WhoAmI();
    // Noted before the failure check, so a registration made to fail leaves its line too, but no
    // registry key.
    Note(self, "register");
    if (GetFileAttributesW((self.path + L".fail").c_str()) != INVALID_FILE_ATTRIBUTES) return E_FAIL;
    const std::wstring server = std::wstring(L"CLSID\\") + ClassOf(self) + L"\\InprocServer32";
    // The first write that fails stops the later ones; keys already written stay.
    bool ok = SetDefault(HKEY_CLASSES_ROOT, server, self.path);
    if (self.overlay) {
        ok = ok && SetDefault(HKEY_LOCAL_MACHINE, kOverlayIdentifier, kIconOverlayClass);
    } else {
        ok = ok && SetDefault(HKEY_CLASSES_ROOT, L"apkfile\\ShellEx\\IconHandler", kIconHandlerClass) &&
             SetDefault(HKEY_CLASSES_ROOT, L"gpkfile\\ShellEx\\IconHandler", kIconHandlerClass);
    }
    return ok ? S_OK : E_FAIL;
}

extern "C" __declspec(dllexport) HRESULT WINAPI DllUnregisterServer() {
    const Self self = WhoAmI();
    Note(self, "unregister");
    // Removes the whole class key, not just the InprocServer32 key below it. Results of the
    // deletions are ignored, so unregistering what was never registered also succeeds.
    RegDeleteTreeW(HKEY_CLASSES_ROOT, (std::wstring(L"CLSID\\") + ClassOf(self)).c_str());
    // The kind again comes from the file name, so a copy renamed since its registration may remove
    // the other kind's keys.
    if (self.overlay) {
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kOverlayIdentifier);
    } else {
        RegDeleteTreeW(HKEY_CLASSES_ROOT, L"apkfile\\ShellEx\\IconHandler");
        RegDeleteTreeW(HKEY_CLASSES_ROOT, L"gpkfile\\ShellEx\\IconHandler");
    }
    return S_OK;
}
