// Pictures of a test's windows as the screen shows them (tests on an X
// server), kept in the test output and read back pixel by pixel.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qel_test {

class WindowPicture {
public:
    // Saved as test-output\<folder>\<name>.png beside the test program.
    WindowPicture(HWND window, const std::wstring& folder, const std::wstring& name);
    bool Saved() const { return saved_; }
    int Width() const { return rect_.right - rect_.left; }
    int Height() const { return rect_.bottom - rect_.top; }
    // 0xRRGGBB at a point of the window.
    uint32_t At(int x, int y) const { return pixels_[static_cast<size_t>(y) * Width() + x]; }
    // The columns of [left, right) that hold a pixel `ink` accepts in the
    // rows [top, bottom), in window coordinates.
    std::vector<int> InkColumns(int left, int top, int right, int bottom,
                                const std::function<bool(uint32_t)>& ink) const;

private:
    RECT rect_{};
    std::vector<uint32_t> pixels_;
    bool saved_ = false;
};

// Text and lines drawn on a white ground.
bool InkOnWhite(uint32_t pixel);

}  // namespace qel_test
