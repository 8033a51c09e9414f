// The download engine, download_engine.dll in the "xl" folder, bound by its
// 44 names, all or none; loaded once for the process and never freed. Its
// initialisation is shared: every manager that prepared it holds a
// reference, and the engine is shut down with the last one.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace qel_net {

// The engine's query record: 1096 bytes at fixed offsets.
struct EngineTaskInfo {
    unsigned char bytes[1096];
    int32_t State() const;
    uint64_t TotalSize() const;
    uint64_t ReceivedSize() const;   // the count before the bytes done
    uint64_t CompletedSize() const;  // the bytes done
    std::string Name() const;        // narrow, ANSI code page
};

struct DownloadEngineDllStub {
    typedef int(__cdecl* CreateTask)(const char* url, int urlLength, const char* referrer, int referrerLength,
                                     const char* cookie, int cookieLength, const char* folder, int folderLength,
                                     const char* fileName, int fileNameLength, int* taskId);
    HMODULE module;
    int initialised;
    int(__cdecl* init)(int reserved);
    int(__cdecl* uninit)();
    int(__cdecl* start_task)(int taskId);
    int(__cdecl* stop_task)(int taskId);
    CreateTask create_new_task;
    CreateTask create_continued_task;
    int(__cdecl* delete_task)(int taskId);
    int(__cdecl* query_task_info)(int taskId, EngineTaskInfo* info);
    int(__cdecl* is_tempfile_exist)(const char* path, int pathLength);
    int(__cdecl* delete_tempfile)(const char* path, int pathLength);
    int(__cdecl* set_speed_limit)(int kilobytesPerSecond);
    int(__cdecl* cancel_speed_limit)();
};

// The binding; null when the library or one of its names is missing (the
// next call tries again).
DownloadEngineDllStub* BindDownloadEngine();
// The binding when it exists, else null.
DownloadEngineDllStub* DownloadEngine();
// Takes a reference on the engine's initialisation, calling init for the
// first; false when init failed.
bool AcquireEngineInit();
// Gives a reference back; the last one calls uninit.
void ReleaseEngineInit();

// Narrow text in the ANSI code page, for the engine.
std::string EngineText(const std::wstring& text);

}  // namespace qel_net
