// The first download engine, XLDownload.dll in the "xl" folder, bound by
// name with all nine functions or none. One binding serves the process;
// each manager that uses it holds a reference.
#pragma once

#include <windows.h>

namespace qel_net {

struct XLDownloadDllStub {
    HMODULE module;
    BOOL(__cdecl* XLInitDownloadEngine)();
    DWORD(__cdecl* XLURLDownloadToFile)(const wchar_t* target, const wchar_t* url, const wchar_t* referrer,
                                        LONG* taskId);
    DWORD(__cdecl* XLQueryTaskInfo)(LONG taskId, LONG* status, ULONGLONG* fileSize, ULONGLONG* received);
    DWORD(__cdecl* XLPauseTask)(LONG taskId, LONG* newTaskId);
    DWORD(__cdecl* XLContinueTask)(LONG taskId);
    DWORD(__cdecl* XLContinueTaskFromTdFile)(const wchar_t* tdFile, LONG* taskId);
    DWORD(__cdecl* XLStopTask)(LONG taskId);
    BOOL(__cdecl* XLUninitDownloadEngine)();
    DWORD(__cdecl* XLGetErrorMsg)(DWORD error, wchar_t* buffer, int capacity);
};

// Thread messages of a manager's engine thread, which alone initialises and
// shuts down the engine; a wedged engine is waited for this long.
const UINT kXLEngineInit = 0x1401;
const UINT kXLEngineUninit = 0x1402;
const UINT kXLEngineQuit = 0x1403;
const DWORD kXLEngineBoundMs = 30000;

// The binding, made on first use; its module is null when the library or a
// function is missing (never tried again).
XLDownloadDllStub* AcquireXLStub();
// Gives a reference back; the library is freed with the last one.
void ReleaseXLStub();
// The binding while some manager holds it, else null.
XLDownloadDllStub* XLStub();

}  // namespace qel_net
