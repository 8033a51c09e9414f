// Volume serial numbers and free space of drives.
#include "QelUtils.h"

#include <cwchar>

// A result of 0 means failure or a volume whose serial number really is 0; callers cannot tell
// them apart.
unsigned long QelUtilsBase::GetDiskInformation(const wchar_t* root) {
    DWORD serial = 0;
    if (GetVolumeInformationW(root, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0)) return serial;
    if (GetLastError() == ERROR_NOT_READY) {
        wchar_t line[MAX_PATH + 64];
        _snwprintf(line, MAX_PATH + 64, L"GetDiskInformation Error: %s is not ready.\n", root);
        // _snwprintf writes no closing zero when the text fills the buffer.
        line[MAX_PATH + 63] = L'\0';
        OutputDebugStringW(line);
    }
    return 0;
}

// Only the drive letter counts: for d:\a\b the query runs on d:, while a network path or relative
// path gives 0.
unsigned long long QelUtilsBase::GetCurrentDiskFreeSpace(const wchar_t* path) {
    if (!path || !path[0]) return 0;
    const wchar_t letter = path[0];
    const bool hasDrive = ((letter >= L'A' && letter <= L'Z') || (letter >= L'a' && letter <= L'z')) &&
                          path[1] == L':';
    if (!hasDrive) return 0;
    const wchar_t drive[3] = {letter, L':', L'\0'};
    // Exactly room for letter, colon, backslash and zero.
    wchar_t root[4];
    _snwprintf(root, 4, L"%s\\", drive);
    // A drive that is not ready, or reports serial number 0, has no space.
    if (GetDiskInformation(root) == 0) return 0;
    ULARGE_INTEGER available{};
    // The first output is the space available to the calling user, which quotas can make smaller
    // than the free space of the disk.
    if (!GetDiskFreeSpaceExW(drive, &available, nullptr, nullptr)) return 0;
    return available.QuadPart;
}
