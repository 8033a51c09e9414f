// Vendor and product ids in a USB device interface path. Pure.
#pragma once

#include <string>

namespace qel_phone_link {

// Lower-cases the path; an id is taken only when exactly four characters
// stand between "#vid_" (or "&pid_") and the next "&" (or "&"/"#"), else
// the out text keeps its value.
void ParseUsbIds(std::wstring& path, std::wstring& vendorId, std::wstring& productId);

}  // namespace qel_phone_link
