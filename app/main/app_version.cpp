/*
 * Reads the program file's own version resource and formats its four numbers as text, giving up
 * with an empty string at any failed step.
 */
#include "main/QelPhoneManagerDlg.h"
#include "places/program_places.h"

#include <vector>

CString GetAppFileVersion() {
    const std::wstring program = ProgramPath();
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &handle);
    if (size == 0) return L"";
    std::vector<unsigned char> info(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!GetFileVersionInfoW(program.c_str(), 0, size, info.data()) ||
        !VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || !fixed)
        return L"";
    CString text;
    // Each DWORD packs two numbers: 0x00020005 in the high one prints as 2.5.
    text.Format(L"%d.%d.%d.%d", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
    return text;
}
