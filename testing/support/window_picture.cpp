/*
 * Photographs a window's rectangle once, at construction, saves it as PNG and answers later
 * questions from the pixels kept in memory. The picture is taken from the screen, so anything
 * covering the window is in it too, and later changes are not.
 */
#include "support/window_picture.h"

#include "support/test_process.h"
#include "support/screen_capture.h"

namespace qel_test {

WindowPicture::WindowPicture(HWND window, const std::wstring& folder, const std::wstring& name) {
    GetWindowRect(window, &rect_);
    std::wstring path = BesideTest(L"test-output");
    // CreateDirectoryW makes one level at a time; an existing folder only makes it fail, which is
    // fine here.
    CreateDirectoryW(path.c_str(), nullptr);
    path += L"\\" + folder;
    CreateDirectoryW(path.c_str(), nullptr);
    saved_ = Screenshot(rect_, path + L"\\" + name + L".png", pixels_);
}

std::vector<int> WindowPicture::InkColumns(int left, int top, int right, int bottom,
                                           const std::function<bool(uint32_t)>& ink) const {
    std::vector<int> columns;
    for (int x = left; x < right; ++x)
        for (int y = top; y < bottom; ++y)
            if (ink(At(x, y))) {
                columns.push_back(x);
                // One accepted pixel is enough, so each column is listed once, in rising order.
                break;
            }
    return columns;
}

bool InkOnWhite(uint32_t pixel) {
    // One channel below 200 suffices: 0xFFFFC0 is ink by its blue of 192, 0xC8C8C8 is not.
    return ((pixel >> 16) & 0xFF) < 0xC8 || ((pixel >> 8) & 0xFF) < 0xC8 || (pixel & 0xFF) < 0xC8;
}

}  // namespace qel_test
