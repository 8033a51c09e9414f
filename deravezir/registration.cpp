/*
 * Writes and removes the registry entries that make the module a COM server and the icon handler
 * of its file types. All keys lie under the root the caller passes, so the same code serves the
 * machine's and a user's classes. RegisterServer writes the class entries, then the file types,
 * then the type library, and stops at the first failure. Before a file type is changed, its former
 * default values are noted under the class key. UnregisterServer needs those notes to put the file
 * types back, so it does that before it deletes the class key.
 */
#include "registration.h"

#include "DeraVezir.h"
#include "module.h"

#include <oleauto.h>

#include <string>
#include <vector>

namespace deravezir {

namespace {

// The file types whose icons the handler draws.
const wchar_t* const kFileTypes[] = {L"apkfile", L"gpkfile", L"Tobrelin安卓游戏安装器.apkfile",
                                     L"Tobrelin安卓游戏安装器.gpkfile"};
// As a DefaultIcon value this tells the shell that each file has an icon of its own, which is what
// brings in an icon handler.
const wchar_t kDefaultIcon[] = L"%1";
// Under the class key: one value per file-type key that existed before
// registration, named by its path, holding its former default value
// (REG_NONE when it had none). A key without a value here was created by
// the registration.
const wchar_t kFormerKeys[] = L"FormerFileTypeKeys";

// A GUID in braces takes 38 characters and a terminator, so 40 is enough.
std::wstring GuidText(REFGUID id) {
    wchar_t text[40] = {};
    StringFromGUID2(id, text, 40);
    return text;
}

std::wstring ClassKey() { return L"CLSID\\" + GuidText(CLSID_QelDeraVezir); }

HRESULT FromStatus(LSTATUS status) { return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status); }

// A null name writes the key's default value. Missing parent keys are created along with the key.
// The size is in bytes and includes the terminator: three characters are stored as 8 bytes.
LSTATUS SetText(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& text) {
    HKEY handle;
    LSTATUS status = RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr);
    if (status != ERROR_SUCCESS) return status;
    status = RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
    return status;
}

// A key's default value as stored.
struct DefaultValue {
    bool keyExists = false;
    DWORD type = REG_NONE;  // REG_NONE: the key has no default value
    std::vector<BYTE> data;
};

// Tells apart a missing key, a key without a default value and a key with one. A key that cannot
// be opened counts as missing, and a value that cannot be read counts as none. The first query
// only asks for the size, the second fetches the data.
DefaultValue ReadDefault(HKEY root, const std::wstring& key) {
    DefaultValue value;
    HKEY handle;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) return value;
    value.keyExists = true;
    DWORD bytes = 0;
    if (RegQueryValueExW(handle, nullptr, nullptr, &value.type, nullptr, &bytes) == ERROR_SUCCESS) {
        value.data.resize(bytes);
        if (RegQueryValueExW(handle, nullptr, nullptr, &value.type, value.data.data(), &bytes) != ERROR_SUCCESS) {
            value.type = REG_NONE;
            value.data.clear();
        }
    } else {
        value.type = REG_NONE;
    }
    RegCloseKey(handle);
    return value;
}

// Text in the registry may be stored with or without terminators, so trailing zeros are dropped
// before comparing. Letter case is ignored.
bool HoldsText(const DefaultValue& value, const std::wstring& text) {
    if (!value.keyExists || (value.type != REG_SZ && value.type != REG_EXPAND_SZ)) return false;
    std::wstring stored(reinterpret_cast<const wchar_t*>(value.data.data()), value.data.size() / sizeof(wchar_t));
    while (!stored.empty() && stored.back() == L'\0') stored.pop_back();
    return _wcsicmp(stored.c_str(), text.c_str()) == 0;
}

// A key that cannot be opened or queried counts as not empty, so callers leave it alone.
bool KeyIsEmpty(HKEY root, const std::wstring& key) {
    HKEY handle;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) return false;
    DWORD subkeys = 0, values = 0;
    const bool empty = RegQueryInfoKeyW(handle, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                                        nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
                       subkeys == 0 && values == 0;
    RegCloseKey(handle);
    return empty;
}

// One file-type key that registration creates or writes: its path and the
// default value it gets (empty for a key that only has to exist).
struct TypeKey {
    std::wstring path;
    std::wstring value;
};

// Deepest first, the order in which they are undone.
std::vector<TypeKey> TypeKeys(const wchar_t* type) {
    const std::wstring base = type;
    // A key comes before its parent, so ShellEx can be found empty once IconHandler below it has
    // gone. ShellEx and the type itself have no value of their own and appear as parents of the
    // keys that do.
    return {{base + L"\\ShellEx\\IconHandler", GuidText(CLSID_QelDeraVezir)},
            {base + L"\\ShellEx", L""},
            {base + L"\\DefaultIcon", kDefaultIcon},
            {base, L""}};
}

// Notes what each file-type key held, unless an earlier registration has
// already done so. A value that is already the handler's own counts as
// written by that registration.
LSTATUS RecordFormerKeys(HKEY root) {
    const std::wstring records = ClassKey() + L"\\" + kFormerKeys;
    HKEY handle;
    DWORD disposition = 0;
    LSTATUS status = RegCreateKeyExW(root, records.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle,
                                     &disposition);
    // Existing notes describe the state before the first registration. Taking them again would
    // list the keys which that registration created as former ones.
    if (status != ERROR_SUCCESS || disposition == REG_OPENED_EXISTING_KEY) {
        if (status == ERROR_SUCCESS) RegCloseKey(handle);
        return status;
    }
    for (const wchar_t* type : kFileTypes) {
        for (const TypeKey& key : TypeKeys(type)) {
            const DefaultValue former = ReadDefault(root, key.path);
            // A DefaultIcon that already holds %1 is therefore not noted, while a ShellEx key is
            // noted whenever it exists, because it has no value to compare.
            if (!former.keyExists || (!key.value.empty() && HoldsText(former, key.value))) continue;
            // The whole key path serves as the value's name, which is allowed because value names,
            // unlike key names, may contain backslashes.
            status = RegSetValueExW(handle, key.path.c_str(), 0, former.type, former.data.data(),
                                    static_cast<DWORD>(former.data.size()));
            if (status != ERROR_SUCCESS) break;
        }
    }
    RegCloseKey(handle);
    return status;
}

// Collects the notes by walking the same types and keys as RecordFormerKeys. A path without a note
// is left out of the result, and FindFormer then returns null for it.
std::vector<std::pair<std::wstring, DefaultValue>> ReadFormerKeys(HKEY root) {
    std::vector<std::pair<std::wstring, DefaultValue>> former;
    const std::wstring records = ClassKey() + L"\\" + kFormerKeys;
    for (const wchar_t* type : kFileTypes) {
        for (const TypeKey& key : TypeKeys(type)) {
            DefaultValue value;
            DWORD bytes = 0;
            // RRF_NOEXPAND returns REG_EXPAND_SZ text with its variables as written; otherwise the
            // expanded text would be put back in its place.
            if (RegGetValueW(root, records.c_str(), key.path.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &value.type,
                             nullptr, &bytes) != ERROR_SUCCESS)
                continue;
            value.keyExists = true;
            value.data.resize(bytes);
            if (RegGetValueW(root, records.c_str(), key.path.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &value.type,
                             value.data.data(), &bytes) != ERROR_SUCCESS)
                continue;
            // The size query may ask for more room than the data takes, so the buffer is cut to
            // the bytes actually read.
            value.data.resize(bytes);
            former.emplace_back(key.path, value);
        }
    }
    return former;
}

// The result points into the vector and is valid only while that is unchanged.
const DefaultValue* FindFormer(const std::vector<std::pair<std::wstring, DefaultValue>>& former,
                               const std::wstring& path) {
    for (const auto& entry : former)
        if (entry.first == path) return &entry.second;
    return nullptr;
}

// Puts one file-type key back as it was, unless something else has changed
// it since registration.
void RestoreTypeKey(HKEY root, const TypeKey& key, const DefaultValue* former) {
    if (!key.value.empty()) {
        // Another program has taken over this value, so both it and its key stay.
        if (!HoldsText(ReadDefault(root, key.path), key.value)) return;
        // Three outcomes for a value that is still the handler's: with a former value, that value
        // is written back; with a note of type REG_NONE, the value is deleted and the key stays;
        // without a note, the value is deleted and the key follows if it is empty.
        if (former && former->type != REG_NONE) {
            RegSetKeyValueW(root, key.path.c_str(), nullptr, former->type, former->data.data(),
                            static_cast<DWORD>(former->data.size()));
            return;
        }
        RegDeleteKeyValueW(root, key.path.c_str(), nullptr);
    }
    // Keys that existed before registration stay even when empty, and a created key stays if
    // something else has since put a value or subkey in it.
    if (!former && KeyIsEmpty(root, key.path)) RegDeleteKeyW(root, key.path.c_str());
}

HRESULT WriteClassEntries(HKEY root, const std::wstring& modulePath) {
    const std::wstring classId = GuidText(CLSID_QelDeraVezir);
    const std::wstring classKey = ClassKey();
    // A null name stands for the default value. Both program ids lead to the class id and the
    // class key names both in turn, so the entries have to change together.
    const struct {
        std::wstring key;
        const wchar_t* name;
        std::wstring value;
    } entries[] = {
        {std::wstring(L"AppID\\") + kAppId, nullptr, kAppName},
        {std::wstring(L"AppID\\") + kAppModuleName, L"AppID", kAppId},
        {kProgId, nullptr, kClassName},
        {std::wstring(kProgId) + L"\\CLSID", nullptr, classId},
        {kVersionIndependentProgId, nullptr, kClassName},
        {std::wstring(kVersionIndependentProgId) + L"\\CLSID", nullptr, classId},
        {std::wstring(kVersionIndependentProgId) + L"\\CurVer", nullptr, kProgId},
        {classKey, nullptr, kClassName},
        {classKey + L"\\ProgID", nullptr, kProgId},
        {classKey + L"\\VersionIndependentProgID", nullptr, kVersionIndependentProgId},
        {classKey + L"\\InprocServer32", nullptr, modulePath},
        {classKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
        {classKey + L"\\TypeLib", nullptr, GuidText(LIBID_DeraVezirLib)},
    };
    for (const auto& entry : entries) {
        const HRESULT result = FromStatus(SetText(root, entry.key, entry.name, entry.value));
        // Entries written before the failure stay in place; removing them is up to the caller.
        if (FAILED(result)) return result;
    }
    return S_OK;
}

HRESULT WriteTypeEntries(HKEY root) {
    // Has to come before the first write, which would otherwise destroy the values to be noted.
    HRESULT result = FromStatus(RecordFormerKeys(root));
    for (const wchar_t* type : kFileTypes) {
        for (const TypeKey& key : TypeKeys(type)) {
            // Tested before each write, so if the notes could not be taken, no file type is
            // touched.
            if (FAILED(result)) return result;
            if (!key.value.empty()) result = FromStatus(SetText(root, key.path, nullptr, key.value));
        }
    }
    return result;
}

void RemoveTypeEntries(HKEY root) {
    // Reads the notes while the class key that holds them still exists.
    const auto former = ReadFormerKeys(root);
    for (const wchar_t* type : kFileTypes)
        for (const TypeKey& key : TypeKeys(type)) RestoreTypeKey(root, key, FindFormer(former, key.path));
}

// The containers CLSID and AppID go too when registration created them,
// as it may in a user's own classes.
void RemoveClassEntries(HKEY root) {
    const std::wstring keys[] = {ClassKey(), kProgId, kVersionIndependentProgId,
                                 std::wstring(L"AppID\\") + kAppId, std::wstring(L"AppID\\") + kAppModuleName};
    for (const std::wstring& key : keys) {
        // RegDeleteKeyW refuses a key with subkeys, so the tree below goes first. Results are
        // ignored, so an entry that is already missing does not stop the others. Deleting the
        // class key also deletes the notes on the file types.
        RegDeleteTreeW(root, key.c_str());
        RegDeleteKeyW(root, key.c_str());
    }
    for (const wchar_t* container : {L"CLSID", L"AppID"})
        if (KeyIsEmpty(root, container)) RegDeleteKeyW(root, container);
}

// Follows the pointer size of this build: 8 bytes select the 64-bit kind, otherwise the 32-bit
// one.
const SYSKIND kSysKind = sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32;

// The per-user forms exist from Windows Vista on; before, the type library
// can only be registered for the machine.
typedef HRESULT(WINAPI* RegisterForUser)(ITypeLib*, OLECHAR*, OLECHAR*);
typedef HRESULT(WINAPI* UnregisterForUser)(REFGUID, WORD, WORD, LCID, SYSKIND);

// Looking the function up by name lets the module load where oleaut32 does not export it; the
// result is then null and callers take the machine-wide function. GetModuleHandleW adds no
// reference, so there is nothing to free.
template <class Function>
Function OleAutomation(const char* name) {
    HMODULE library = GetModuleHandleW(L"oleaut32.dll");
    return library ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name))) : nullptr;
}

HRESULT RegisterTypeLibrary(const std::wstring& modulePath, bool perUser) {
    ITypeLib* library = nullptr;
    // REGKIND_NONE loads the library without registering it, which leaves the choice between user
    // and machine to the code below.
    HRESULT result = LoadTypeLibEx(modulePath.c_str(), REGKIND_NONE, &library);
    if (FAILED(result)) return result;
    // The registration functions take a writable string, so they get a copy. RegisterServer has
    // already ruled out an empty path.
    std::wstring path = modulePath;
    const auto forUser =
        perUser ? OleAutomation<RegisterForUser>("RegisterTypeLibForUser") : nullptr;
    result = forUser ? forUser(library, &path[0], nullptr) : RegisterTypeLib(library, &path[0], nullptr);
    // The library is released whether or not its registration succeeded.
    library->Release();
    return result;
}

// Version 1.0, the neutral locale and the system kind together identify the registration to
// remove; a change of the library's version must be followed here.
void UnregisterTypeLibrary(bool perUser) {
    const auto forUser =
        perUser ? OleAutomation<UnregisterForUser>("UnRegisterTypeLibForUser") : nullptr;
    if (forUser)
        forUser(LIBID_DeraVezirLib, 1, 0, LOCALE_NEUTRAL, kSysKind);
    else
        UnRegisterTypeLib(LIBID_DeraVezirLib, 1, 0, LOCALE_NEUTRAL, kSysKind);
}

}  // namespace

// The root already decides where the class and file-type entries go; perUser only selects the way
// the type library is registered. Nothing is undone after a failure.
HRESULT RegisterServer(HKEY root, bool perUser) {
    const std::wstring modulePath = ModulePath();
    if (modulePath.empty()) return E_FAIL;
    HRESULT result = WriteClassEntries(root, modulePath);
    if (SUCCEEDED(result)) result = WriteTypeEntries(root);
    if (SUCCEEDED(result)) result = RegisterTypeLibrary(modulePath, perUser);
    return result;
}

// Answers S_OK whatever the steps achieved, so it can also clear up after a registration that
// stopped halfway.
HRESULT UnregisterServer(HKEY root, bool perUser) {
    // Must stay first: the next step deletes the class key together with the notes this one reads.
    RemoveTypeEntries(root);
    RemoveClassEntries(root);
    UnregisterTypeLibrary(perUser);
    return S_OK;
}

}  // namespace deravezir
