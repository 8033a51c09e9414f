// Registry contents as sorted text lines ("key|value name|type|data"), so a
// test can compare what a registration wrote and left behind.
#pragma once

#include <windows.h>

#include <set>
#include <string>

namespace qel_test {

typedef std::set<std::wstring> RegistryLines;

// Every key, value and subkey under root\key; nothing when it is absent.
void AddTree(HKEY root, const std::wstring& key, RegistryLines& lines);
// The names of the direct subkeys of root\key, one line each.
void AddSubkeyNames(HKEY root, const std::wstring& key, RegistryLines& lines);
// Lines of a that b lacks.
RegistryLines Minus(const RegistryLines& a, const RegistryLines& b);

}  // namespace qel_test
