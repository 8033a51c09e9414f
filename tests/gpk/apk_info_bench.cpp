// Benchmark of the APK reader (not a test): parses every APK named on the
// command line, the whole list as many rounds as asked, in this one process,
// and prints the time per APK of the fastest round in milliseconds.
// tools/bench-apk-info.sh runs it beside aapt.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <cstdlib>

#include "QelGpk.h"

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc < 3) {
        fwprintf(stderr, L"usage: %ls <rounds> <apk>...\n", argv[0]);
        return 2;
    }
    const int rounds = _wtoi(argv[1]);
    const int apks = argc - 2;
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    int failures = 0;
    double best = 0;
    for (int round = 0; round < rounds; ++round) {
        QueryPerformanceCounter(&start);
        for (int i = 0; i < apks; ++i) {
            QelGpkSpace::QelGpkInfoElement info;
            ZeroMemory(&info, sizeof info);
            if (!ParseApkInfo(argv[2 + i], &info)) ++failures;
            FreeApkInfo(&info);
        }
        QueryPerformanceCounter(&end);
        const double ms = 1000.0 * (double)(end.QuadPart - start.QuadPart) / (double)frequency.QuadPart;
        if (round == 0 || ms < best) best = ms;
    }
    printf("%.3f\n", best / apks);
    if (failures) fprintf(stderr, "%d of %d APKs failed\n", failures, apks * rounds);
    return failures ? 1 : 0;
}
