// Pictures of what the screen shows, for tests and the run command.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qel_test {

// The screen inside r saved as PNG at path (GDI+ must be started); its
// pixels as 0xRRGGBB, top row first, in pixels. False when saving failed.
bool Screenshot(const RECT& r, const std::wstring& path, std::vector<uint32_t>& pixels);
// The screen's pixels inside r, as Screenshot gives them, with no file.
void ScreenPixels(const RECT& r, std::vector<uint32_t>& pixels);

}  // namespace qel_test
