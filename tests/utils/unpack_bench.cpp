// Benchmark of the GPK unpack (not a test): measures and unpacks the GPK
// named on the command line into a folder, as the install flow does, and
// prints the time taken in milliseconds. With "window" a main window on a
// thread of its own receives the unpack notices. tools/bench-gpk-unpack.sh
// runs it beside unzip.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>

#include "QelUtils.h"

namespace {

DWORD WINAPI MainWindowThread(void* ready) {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"QelBenchMainWindow";
    RegisterClassW(&windowClass);
    CreateWindowW(L"QelBenchMainWindow", L"Tobrelin游戏助手", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                  windowClass.hInstance, nullptr);
    SetEvent(static_cast<HANDLE>(ready));
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    return 0;
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc != 3 && !(argc == 4 && wcscmp(argv[3], L"window") == 0)) {
        fwprintf(stderr, L"usage: %ls <gpk> <folder> [window]\n", argv[0]);
        return 2;
    }
    if (argc == 4) {
        HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        CreateThread(nullptr, 0, MainWindowThread, ready, 0, nullptr);
        WaitForSingleObject(ready, INFINITE);
    }

    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    QelGpkSpace::QelUnZipGpkElement element = {};
    QelUtilsGpk::GetGpkDataPackageSize(argv[1], &element);
    const int done = QelUtilsGpk::UnZipGpkAllFile(argv[1], argv[2], &element);
    QueryPerformanceCounter(&end);
    const double ms = 1000.0 * (double)(end.QuadPart - start.QuadPart) / (double)frequency.QuadPart;
    printf("%.1f\n", ms);
    if (!done) fwprintf(stderr, L"unpack failed: %d\n", element.errorCode);
    return done ? 0 : 1;
}
