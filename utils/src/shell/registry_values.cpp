// Registry primitives of the shell registrations.
#include "shell/registry_values.h"

#include "QelUtils.h"

#include <cwchar>

namespace qel_internal {

namespace {

// Closes the key on every way out of a function. Copying is ruled out because two owners would
// close the same key twice.
class KeyHandle {
public:
    KeyHandle() = default;
    KeyHandle(const KeyHandle&) = delete;
    KeyHandle& operator=(const KeyHandle&) = delete;
    ~KeyHandle() {
        if (key_) RegCloseKey(key_);
    }
    // Meant for one open call per object: a second one would overwrite the first key without
    // closing it.
    HKEY* Out() { return &key_; }
    HKEY Get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// The default value of an open key; ERROR_FILE_NOT_FOUND when it is absent,
// ERROR_INVALID_DATA when it holds no text.
LONG QueryDefault(HKEY key, std::wstring& text) {
    DWORD type = 0, bytes = 0;
    // Without a buffer this call returns only type and size, so a value that is not text is
    // refused before any data is read.
    LONG result = RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &bytes);
    if (result != ERROR_SUCCESS) return result;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
    // The extra character makes room for an odd byte count and keeps &value[0] valid for an empty
    // value: 7 bytes give 3 + 1 characters, which is 8 bytes. If the value grows between the two
    // calls, the second one returns an error.
    std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
    result = RegQueryValueExW(key, nullptr, nullptr, &type,
                              reinterpret_cast<BYTE*>(&value[0]), &bytes);
    if (result != ERROR_SUCCESS) return result;
    // Stored texts need not carry their terminator.
    value.resize(bytes / sizeof(wchar_t));
    // Cuts at the first terminator, if there is one. "Open" stored with its terminator is 10
    // bytes, so 5 characters are read and 4 remain.
    size_t end = value.find(L'\0');
    if (end != std::wstring::npos) value.resize(end);
    text.swap(value);
    return ERROR_SUCCESS;
}

LONG SetText(HKEY key, const wchar_t* name, const wchar_t* text) {
    // The size is in bytes and includes the terminator: "Open" gives (4 + 1) * 2 = 10.
    DWORD bytes = static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t));
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes);
}

}  // namespace

bool ReadDefaultValue(HKEY root, const wchar_t* key, REGSAM view, std::wstring& text,
                      DWORD maxChars, const wchar_t* valueName) {
    KeyHandle handle;
    if (RegOpenKeyExW(root, key, 0, KEY_READ | view, handle.Out()) != ERROR_SUCCESS) return false;
    std::wstring value;
    if (QueryDefault(handle.Get(), value) != ERROR_SUCCESS) return false;
    if (maxChars != 0 && value.size() + 1 > maxChars) return false;
    if (valueName) {
        // With no buffers given, this asks only whether the value can be queried; its type and
        // content play no part.
        LONG named = RegQueryValueExW(handle.Get(), valueName, nullptr, nullptr, nullptr, nullptr);
        if (named != ERROR_SUCCESS && named != ERROR_FILE_NOT_FOUND) return false;
    }
    // The caller's string changes only here, after all checks, so it keeps its old content
    // whenever the result is false.
    text.swap(value);
    return true;
}

bool DefaultValueEquals(HKEY root, const wchar_t* key, REGSAM view, const wchar_t* expected,
                        DWORD maxChars) {
    std::wstring value;
    return ReadDefaultValue(root, key, view, value, maxChars) &&
           _wcsicmp(value.c_str(), expected) == 0;
}

bool WriteDefaultValue(HKEY root, const wchar_t* key, REGSAM view, const wchar_t* text,
                       const wchar_t* emptyValueName) {
    KeyHandle handle;
    DWORD disposition = 0;
    LONG result = RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_READ | KEY_WRITE | view, nullptr,
                                  handle.Out(), &disposition);
    if (result != ERROR_SUCCESS) {
        // Registry functions return their error and do not set the thread's last error, so it is
        // passed on by hand.
        SetLastError(result);
        return false;
    }
    // A key created just now has no default value to compare, so it goes straight to the write.
    if (disposition == REG_OPENED_EXISTING_KEY) {
        std::wstring current;
        result = QueryDefault(handle.Get(), current);
        if (result == ERROR_SUCCESS && _wcsicmp(current.c_str(), text) == 0) return true;
        // A key that merely has no default value yet gets one.
        if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND) {
            SetLastError(result);
            return false;
        }
    }
    result = SetText(handle.Get(), nullptr, text);
    // The named value is written only after the default value has succeeded, and an error from
    // either write ends up in result.
    if (result == ERROR_SUCCESS && emptyValueName) result = SetText(handle.Get(), emptyValueName, L"");
    if (result != ERROR_SUCCESS) SetLastError(result);
    return result == ERROR_SUCCESS;
}

void DeleteChildKey(HKEY root, const wchar_t* parent, const wchar_t* child, REGSAM view) {
    KeyHandle handle;
    if (RegOpenKeyExW(root, parent, 0, KEY_WRITE | view, handle.Out()) != ERROR_SUCCESS) return;
    // view is needed for the deletion as well as for the open, so that both work on the same tree.
    // A key that still has sub-keys is not deleted, which is why callers start at the deepest
    // level.
    RegDeleteKeyExW(handle.Get(), child, view, 0);
}

REGSAM ShellRegistryView() {
    return QelUtilsBase::IsVista() && QelUtilsBase::IsWow64() ? KEY_WOW64_64KEY : 0;
}

}  // namespace qel_internal
