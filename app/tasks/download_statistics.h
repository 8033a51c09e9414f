// Statistics events of the downloads: the fields joined by "+", in the ANSI
// code page, handed to the statistics sender.
#pragma once

#include <initializer_list>

#include "CString.h"

void PostStatisticsFields(std::initializer_list<CString> fields);
// Seconds since 1970, as the events carry the time.
CString NowText();
