// Benchmark host of download_engine.dll (tools/bench-download-engine.sh):
// downloads one URL into folder\name, or continues its partial data with
// "continue", and prints "<bytes> <milliseconds>" from start to finish; with
// "kill-at <bytes>" it terminates itself once that many bytes are on disk.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "download_engine.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s url folder name [continue | kill-at bytes]\n", argv[0]);
        return 2;
    }
    bool continued = argc > 4 && std::strcmp(argv[4], "continue") == 0;
    unsigned long long killAt = argc > 5 && std::strcmp(argv[4], "kill-at") == 0 ? std::strtoull(argv[5], nullptr, 10) : 0;
    init(0);
    auto create = continued ? create_continued_task : create_new_task;
    int id = 0;
    if (create(argv[1], -1, nullptr, 0, nullptr, 0, argv[2], -1, argv[3], -1, &id) != 0) {
        std::fprintf(stderr, "cannot create the task\n");
        return 1;
    }
    LARGE_INTEGER frequency, begin, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&begin);
    start_task(id);
    DownloadEngineTaskInfo info{};
    while (query_task_info(id, &info) == 0 && info.state != 11 && info.state != 12) {
        if (killAt && info.completedSize >= killAt) TerminateProcess(GetCurrentProcess(), 9);
        Sleep(20);
    }
    QueryPerformanceCounter(&end);
    if (info.state != 11) {
        std::fprintf(stderr, "failed: error %d, status %d\n", info.error, info.httpStatus);
        return 1;
    }
    std::printf("%llu %.0f\n", static_cast<unsigned long long>(info.receivedSize),
                (end.QuadPart - begin.QuadPart) * 1000.0 / frequency.QuadPart);
    return 0;
}
