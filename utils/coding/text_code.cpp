// The system's text code.
#include "coding/text_code.h"

#include "QelUtils.h"
#include "coding/text_convert.h"

#include <cstring>

namespace qel_internal {

namespace {

// Turns text into a form of two characters per byte wrapped in Base64, and back again. Encoding
// runs ToPairs, Base64Encode and, on request, UrlEncode; decoding peels off the Base64 and lets
// FromPairs join the nibbles. Both directions share the offsets in QelTextCode, which have to
// agree for a text to come back unchanged.
std::string ToPairs(const std::string& plain) {
    std::string pairs;
    pairs.reserve(plain.size() * 2);
    for (unsigned char b : plain) {
        pairs += static_cast<char>(QelTextCode::kHighNibbleOffset + (b >> 4));
        pairs += static_cast<char>(QelTextCode::kLowNibbleOffset + (b & 15));
    }
    return pairs;
}

// Any characters are accepted; an odd last one is dropped.
std::string FromPairs(const char* pairs, size_t length) {
    std::string plain;
    plain.reserve(length / 2);
    for (size_t i = 0; i + 1 < length; i += 2) {
        // The mask keeps the difference within 0 to 15 even for a character below the offset.
        // Nibbles 4 and 10 then join to the byte 0x4A.
        unsigned high = (static_cast<unsigned char>(pairs[i]) - QelTextCode::kHighNibbleOffset) & 15;
        unsigned low = (static_cast<unsigned char>(pairs[i + 1]) - QelTextCode::kLowNibbleOffset) & 15;
        plain += static_cast<char>(high << 4 | low);
    }
    return plain;
}

int StoreIfAny(const std::string& decoded, std::string& plain) {
    // Input with less than one full pair ends up here as empty and is reported before plain is
    // touched.
    if (decoded.empty()) return 0;
    plain = decoded;
    return 1;
}

}  // namespace

std::string QelTextEncode(const std::string& plain, int urlEncode) {
    if (plain.empty()) return std::string();
    std::string pairs = ToPairs(plain);
    std::string coded = Base64Encode(pairs.data(), pairs.size());
    return urlEncode ? UrlEncode(coded.c_str()) : coded;
}

int QelTextDecode(const char* coded, int length, std::string& plain) {
    if (length == 0 || !coded) return 0;
    // A text made with urlEncode must lose that layer first, because Base64Decode stops at the
    // first "%".
    std::string bytes = Base64Decode(coded);
    return StoreIfAny(FromPairs(bytes.data(), bytes.size()), plain);
}

int QelTextDecodePairs(const char* pairs, int length, std::string& plain) {
    if (length == 0 || !pairs) return 0;
    return StoreIfAny(FromPairs(pairs, strlen(pairs)), plain);
}

int QelTextDecodeWide(const wchar_t* coded) {
    if (!coded) return 1;
    std::string pairs = QelUtilsBase::ws2s(Base64DecodeWide(coded));
    FromPairs(pairs.data(), pairs.size());
    return 1;
}

}  // namespace qel_internal
