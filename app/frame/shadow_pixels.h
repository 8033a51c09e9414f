// The drop shadow's image, computed from the row spans of the parent's
// window region; no window code here.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace shadow_pixels {

// One parent row: [left, right) lies in the region; empty when left >= right.
struct Span {
    int left;
    int right;
};

struct Settings {
    int size;           // S
    int sharpness;      // P
    int darkness;       // D
    int xOffset;        // X
    int yOffset;        // Y
    COLORREF color;
};

// (red * a / 255) << 16 | (green * a / 255) << 8 | (blue * a / 255).
uint32_t PremultiplyColor(COLORREF color, unsigned alpha);

// The shadow's pixels, (W + 2S) x (H + 2S), top row first, for a parent of
// width W and the spans of its H rows.
std::vector<uint32_t> Render(const std::vector<Span>& parentRows, int parentWidth, const Settings& s);

}  // namespace shadow_pixels
