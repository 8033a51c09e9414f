// Text conversions of the simulated phone: the phone's texts are UTF-8, the
// Windows side is wide.
#pragma once

#include <string>

namespace qel_phone {

std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& text);
bool StartsWith(const std::string& text, const std::string& prefix);
bool EndsWith(const std::string& text, const std::string& suffix);

}  // namespace qel_phone
