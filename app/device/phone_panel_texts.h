// The texts and bars of the home panel for a connected phone, from the
// agent's phone information. Pure.
#pragma once

#include "main/GlobalRecords.h"

#include <string>

namespace qel_phone_link {

struct PhonePanel {
    std::wstring model;  // "m_brand"
    std::wstring cpu, gpu, memory, resolution, sysversion, google, root;
    std::wstring phoneSize;  // "m_phone_size"
    int phoneBar = 0;
    std::wstring sdcardSize;  // "m_sdcard_size"
    std::wstring sdcardIcon;  // "m_phone_sd"
    int sdcardBar = 0;
    bool secondStorage = false;  // draw item 4 and the third bar
    std::wstring sdcardSize2;    // "m_sdcard_size2"
    int sdcardBar2 = 0;
};

// Texts are read from UTF-8; numbers as 64-bit integers (memory in KiB,
// spaces in bytes).
PhonePanel ConnectedPhonePanel(const _tagPhoneInfo& info);

}  // namespace qel_phone_link
