// Statistics events of the main program: the fields joined by "+", in the
// ANSI code page, handed to the statistics sender.
#pragma once

#include <initializer_list>
#include <string>

#include "CString.h"

// The event's line: the fields in the ANSI code page, each as a line field
// (its own "+" kept inside it), joined by "+".
std::string StatisticsLine(std::initializer_list<CString> fields);
void PostStatisticsFields(std::initializer_list<CString> fields);
// Seconds since 1970, as the events carry the time.
CString NowText();
