/*
 * Converts wide text in two passes, the first measuring the bytes and the second filling a string
 * of exactly that size.
 */
#include "core/text_codepage.h"

#include <windows.h>

namespace qel_gpk {
namespace {

std::string ToNarrow(UINT codePage, const std::wstring& text) {
    // WideCharToMultiByte treats a length of 0 as an error, so empty text is answered here; a
    // failed conversion also ends as an empty string.
    if (text.empty()) return std::string();
    const int size = static_cast<int>(text.size());
    const int n = WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(n > 0 ? n : 0, '\0');
    if (n > 0) WideCharToMultiByte(codePage, 0, text.data(), size, &narrow[0], n, nullptr, nullptr);
    return narrow;
}

const UINT kSimplifiedChinese = 936;

}  // namespace

std::string WideToAnsi(const std::wstring& text) { return ToNarrow(kSimplifiedChinese, text); }
std::string WideToThreadAnsi(const std::wstring& text) { return ToNarrow(CP_THREAD_ACP, text); }

}  // namespace qel_gpk
