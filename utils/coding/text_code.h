// The system's text code: every byte as a pair of characters (nibble plus
// the offsets of QelUtils.h), then Base64, then optionally URL coding.
#pragma once

#include <string>

namespace qel_internal {

// Empty plain gives an empty text; urlEncode != 0 adds the form-body layer.
std::string QelTextEncode(const std::string& plain, int urlEncode);
// 1 with the plain text stored; 0 with plain unchanged. length only tells
// an empty input (0) apart; coded is read up to its terminating zero.
int QelTextDecode(const char* coded, int length, std::string& plain);
// As QelTextDecode, without the Base64 layer.
int QelTextDecodePairs(const char* pairs, int length, std::string& plain);
// Decodes and discards; always 1.
int QelTextDecodeWide(const wchar_t* coded);

}  // namespace qel_internal
