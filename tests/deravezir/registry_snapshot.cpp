/*
 * Walks registry keys through the Win32 API and turns what it finds into set entries, so two
 * states can be compared by set difference. The public functions open the starting key and close
 * it again; the recursive walk only borrows its handle and closes the children it opens itself.
 * Callers pass the set in, so several trees can gather in one.
 */
#include "registry_snapshot.h"

#include <cwchar>
#include <vector>

namespace qel_test {

namespace {

std::wstring DataText(DWORD type, const std::vector<BYTE>& data) {
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        // The size is in bytes, so 8 bytes make 4 characters; stored terminators are then
        // stripped, and text reads the same with or without them.
        std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
        while (!text.empty() && text.back() == L'\0') text.pop_back();
        return text;
    }
    std::wstring hex;
    for (BYTE b : data) {
        wchar_t two[3];
        swprintf(two, 3, L"%02x", b);
        hex += two;
    }
    // Bytes keep their stored order: a REG_DWORD of 1 gives 01000000.
    return hex;
}

void AddKey(HKEY handle, const std::wstring& path, RegistryLines& lines) {
    lines.insert(path);
    for (DWORD i = 0;; ++i) {
        wchar_t name[16384];
        DWORD nameChars = 16384, type = 0, bytes = 0;
        if (RegEnumValueW(handle, i, name, &nameChars, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) break;
        std::vector<BYTE> data(bytes);
        // The sizing call replaced this with the name's length, which leaves no room for the
        // terminator on the second call.
        nameChars = 16384;
        RegEnumValueW(handle, i, name, &nameChars, nullptr, &type, data.data(), &bytes);
        data.resize(bytes);
        lines.insert(path + L"|" + name + L"|" + std::to_wstring(type) + L"|" + DataText(type, data));
    }
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameChars = 256;
        if (RegEnumKeyExW(handle, i, name, &nameChars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        HKEY child;
        // A subkey that cannot be opened adds no line, and its siblings are still visited.
        if (RegOpenKeyExW(handle, name, 0, KEY_READ, &child) != ERROR_SUCCESS) continue;
        AddKey(child, path + L"\\" + name, lines);
        RegCloseKey(child);
    }
}

}  // namespace

void AddTree(HKEY root, const std::wstring& key, RegistryLines& lines) {
    HKEY handle;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return;
    AddKey(handle, key, lines);
    RegCloseKey(handle);
}

void AddSubkeyNames(HKEY root, const std::wstring& key, RegistryLines& lines) {
    HKEY handle;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameChars = 256;
        if (RegEnumKeyExW(handle, i, name, &nameChars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        lines.insert(L"[" + key + L"] " + name);
    }
    RegCloseKey(handle);
}

RegistryLines Minus(const RegistryLines& a, const RegistryLines& b) {
    RegistryLines out;
    for (const auto& line : a)
        if (!b.count(line)) out.insert(line);
    return out;
}

}  // namespace qel_test
