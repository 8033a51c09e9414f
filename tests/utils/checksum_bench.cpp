// Benchmark of the file checksums (not a test): CRC-32 and MD5 of the file
// named on the command line, each timed in this process; prints the two
// times in milliseconds. tools/bench-checksums.sh runs it beside zlib's
// crc32 and md5sum.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>

#include "QelUtils.h"

namespace {

template <typename Work>
double Milliseconds(Work work) {
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    work();
    QueryPerformanceCounter(&end);
    return 1000.0 * (double)(end.QuadPart - start.QuadPart) / (double)frequency.QuadPart;
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc != 2) {
        fwprintf(stderr, L"usage: %ls <file>\n", argv[0]);
        return 2;
    }
    unsigned crc = 0;
    wchar_t digest[33] = L"";
    const double crcMs = Milliseconds([&] { crc = QelUtilsBase::CalcFileCrc(argv[1]); });
    const double md5Ms = Milliseconds([&] { QelUtilsBase::GetFileMD5(argv[1], digest); });
    printf("%.1f %.1f %08x %ls\n", crcMs, md5Ms, crc, digest);
    return crc && digest[0] ? 0 : 1;
}
