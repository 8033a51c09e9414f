// Settings the environment gives the main program; tests set them to
// shorten waits and to move hosts and ports. Read at each use, so a test
// may change them at any time.
#pragma once

#include <string>

// The variable's value; empty when it is unset or not shorter than
// capacity characters.
std::wstring EnvironmentText(const wchar_t* name, unsigned long capacity);
