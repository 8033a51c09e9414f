/*
 * Lower-cases the path first, because the search keys are lower-case, then cuts each id out by
 * position.
 */
#include "device/usb_device_ids.h"

#include <cwctype>

namespace qel_phone_link {
namespace {

void TakeId(const std::wstring& path, const wchar_t* key, const wchar_t* ends, std::wstring& id) {
    const size_t at = path.find(key);
    if (at == std::wstring::npos) return;
    const size_t end = path.find_first_of(ends, at + 5);
    // Both keys are five characters long: in "#vid_18d1&pid_4ee7#" the key is at 0 and the "&" at
    // 9, giving "18d1". A missing end mark gives npos and no id.
    if (end == at + 9) id = path.substr(at + 5, 4);
}

}  // namespace

void ParseUsbIds(std::wstring& path, std::wstring& vendorId, std::wstring& productId) {
    for (wchar_t& c : path) c = static_cast<wchar_t>(std::towlower(c));
    TakeId(path, L"#vid_", L"&", vendorId);
    TakeId(path, L"&pid_", L"&#", productId);
}

}  // namespace qel_phone_link
