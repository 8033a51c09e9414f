// The configuration object behind QelConfig.ini: its path, the built-in
// defaults and the typed key reads and writes. The INI file is read and
// written on every call; nothing of it is cached.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace qel_internal {

class QelConfigFile {
public:
    QelConfigFile();

    // Each returns false when neither the file nor the defaults give a
    // value; an integer field then holds -1.
    bool ReadInt(const wchar_t* section, const wchar_t* key, int& field) const;
    bool ReadText(const wchar_t* section, const wchar_t* key, wchar_t* field, size_t size) const;
    bool RestoreInt(const wchar_t* section, const wchar_t* key, int& field) const;
    bool RestoreText(const wchar_t* section, const wchar_t* key, wchar_t* field, size_t size) const;
    bool WriteInt(const wchar_t* section, const wchar_t* key, int value) const;
    bool WriteText(const wchar_t* section, const wchar_t* key, const wchar_t* field,
                   size_t size) const;

private:
    struct Default {
        std::wstring section;
        std::wstring key;
        std::wstring value;
    };
    const Default* FindDefault(const wchar_t* section, const wchar_t* key) const;

    std::wstring path_;
    std::vector<Default> defaults_;
};

// Created on first use, kept until the library is unloaded.
QelConfigFile& ConfigFile();

// Copies text into a field of size characters, cut to fit and terminated.
void CopyToField(wchar_t* field, size_t size, const wchar_t* text);

}  // namespace qel_internal
