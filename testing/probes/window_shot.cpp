// Saves a picture of the window with the given title as PNG, once or every
// few seconds until the window is gone: the run command's view of a program
// on a screen nobody looks at.
//   window_shot <title> <png path> [seconds between pictures]
#include "support/screen_capture.h"

#include <objidl.h>
#include <gdiplus.h>

#include <cwchar>
#include <string>

namespace {

bool Shoot(HWND window, const std::wstring& path) {
    RECT r;
    if (!GetWindowRect(window, &r) || r.right <= r.left || r.bottom <= r.top) return false;
    std::vector<uint32_t> pixels;
    // Written beside and then moved over, so a reader never sees half a file.
    const std::wstring part = path + L".part";
    return qel_test::Screenshot(r, part, pixels) &&
           MoveFileExW(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    const std::wstring title = argv[1], path = argv[2];
    const int seconds = argc > 3 ? _wtoi(argv[3]) : 0;
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
    int result = 1;
    for (;;) {
        HWND window = FindWindowW(nullptr, title.c_str());
        if (window && Shoot(window, path)) result = 0;
        if (seconds <= 0 || (!window && result == 0)) break;
        Sleep(static_cast<DWORD>(seconds) * 1000);
    }
    Gdiplus::GdiplusShutdown(token);
    return result;
}
