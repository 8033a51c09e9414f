// The device queries: each runs one adb command and reads its answer.
#include "device/device_queries.h"

#include "QelGpk.h"
#include "core/settings.h"
#include "device/adb_calls.h"
#include "device/adb_outcomes.h"
#include "device/device_output.h"

#include <cstring>

namespace qel_gpk {
namespace {

// Runs one query; 1 when it started and no failure was recognised.
int RunQuery(const std::wstring& args, std::string& output) {
    // Preset because ExecuteAdbCommand writes the class only when a child was started.
    int errorClass = kAdbOk;
    const int started = ExecuteAdbCommand(AdbCommandLine(args), errorClass, output, QueryIdleMs());
    return started && errorClass == kAdbOk;
}

// Needs a size of at least 1, which the callers check. A long answer is cut to fit: with size 8,
// "1234567890" is stored as "1234567" and a closing zero. An empty answer leaves the buffer
// untouched and counts as failure.
int CopyAnswer(const std::string& answer, char* out, int size) {
    if (answer.empty()) return 0;
    const size_t n = answer.size() < static_cast<size_t>(size - 1) ? answer.size() : size - 1;
    memcpy(out, answer.data(), n);
    out[n] = '\0';
    return 1;
}

int ShellProperty(const wchar_t* command, char* out, int size) {
    // Tested before the command, so an unusable buffer costs no adb call.
    if (!out || size <= 0) return 0;
    std::string answer;
    return RunAdbShell(command, answer, false) ? CopyAnswer(answer, out, size) : 0;
}

int SerialNumber(char* out, int size) {
    if (!out || size <= 0) return 0;
    std::string answer;
    // This is a command of adb itself, not of the phone's shell, so it bypasses RunAdbShell and
    // has to strip the start-up lines on its own.
    if (!RunQuery(L" get-serialno", answer) || answer.empty()) return 0;
    // Without the daemon's start-up lines, which are no serial number.
    return CopyAnswer(CleanShellOutput(answer), out, size);
}

bool Holds(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

int RunAdbShell(const std::wstring& command, std::string& output, bool keepWhole) {
    // Failure texts are looked for in the whole output; only afterwards is it cut, so a failure
    // printed on a later line still counts.
    const int ran = RunQuery(L" shell " + command, output);
    if (!keepWhole) output = CleanShellOutput(output);
    return ran;
}

int QueryAdbDevices(bool retried) {
    if (AdbCancelled()) return kDeviceOtherFailure;
    int errorClass = kAdbOk;
    std::string output;
    if (!ExecuteAdbCommand(AdbCommandLine(L" devices"), errorClass, output, QueryIdleMs())) {
        return kDeviceOtherFailure;
    }
    // The time-out is told apart from the other error classes, because it has its own state and
    // number.
    if (errorClass == kAdbTimedOut) {
        SetAdbLastError(1004);
        return kDeviceTimedOut;
    }
    if (errorClass != kAdbOk) return kDeviceOtherFailure;
    // DevicesState writes the number only for some outcomes. Starting from the current one makes
    // the write-back below harmless when it does not.
    int lastError = AdbLastError();
    bool daemonFailed = false;
    const int state = DevicesState(output, lastError, daemonFailed);
    SetAdbLastError(lastError);
    // The second call passes true, so the recursion ends after one retry even if the server fails
    // again.
    if (daemonFailed && !retried) {
        KillAdbServerAndProcesses();
        return QueryAdbDevices(true);
    }
    return state;
}

int GetSdcardState() {
    std::string listing;
    if (!RunAdbShell(L"ls -l /sdcard", listing, true)) return kSdcardCommandFailed;
    // Tested before the contents: a link to the emulated storage settles the answer without a
    // second command.
    if (Holds(listing, "sdcard -> /storage/emulated/legacy")) return kSdcardEmulated;
    if (listing.empty()) return kSdcardMissing;
    // The closing slash makes ls follow a link and list the folder behind it. An empty or
    // forbidden listing means the card is there but cannot be read, unlike a missing path.
    if (!RunAdbShell(L"ls /sdcard/", listing, true)) return kSdcardCommandFailed;
    if (listing.empty() || Holds(listing, "Permission denied")) return kSdcardUnlisted;
    return Holds(listing, "No such file or directory") ? kSdcardMissing : kSdcardUsable;
}

}  // namespace qel_gpk

using namespace qel_gpk;

// Exactly one ready phone counts as connected; several give 0.
QELGPK_API int __cdecl QelADBConnect() { return QueryAdbDevices(false) == kDeviceOne; }

QELGPK_API int __cdecl GetDeviceProductModel(char* out, int size) {
    return ShellProperty(L"getprop ro.product.model", out, size);
}

QELGPK_API int __cdecl GetDeviceRilIMEI(char* out, int size) { return ShellProperty(L"getprop ril.IMEI", out, size); }

QELGPK_API int __cdecl GetDeviceVersionRelease(char* out, int size) {
    return ShellProperty(L"getprop ro.build.version.release", out, size);
}

QELGPK_API int __cdecl GetDeviceBoardPlatform(char* out, int size) {
    if (!out || size <= 0) return 0;
    std::string answer;
    // An empty answer is no failure here; it leads to the second property. When both are empty,
    // CopyAnswer returns 0.
    if (!RunAdbShell(L"getprop ro.board.platform", answer, false)) return 0;
    // Phones of one chip maker keep the platform under their own name.
    if (answer.empty() && !RunAdbShell(L"getprop ro.mediatek.platform", answer, false)) return 0;
    return CopyAnswer(answer, out, size);
}

QELGPK_API int __cdecl GetDeviceLcdDensity(char* out, int size) {
    return ShellProperty(L"getprop ro.sf.lcd_density", out, size);
}

QELGPK_API int __cdecl GetFirstDeviceSerialNumber(char* out, int size) { return SerialNumber(out, size); }

QELGPK_API int __cdecl GetDeviceSerialNumber(char* out, int size) { return SerialNumber(out, size); }

// The result 0 stands both for a failed command and for an answer that does not begin with a
// digit.
QELGPK_API unsigned __cdecl GetDeviceSdkVersion() {
    std::string answer;
    return RunAdbShell(L"getprop ro.build.version.sdk", answer, false) ? SdkLevelFromText(answer) : 0;
}

// On failure both amounts stay as the caller set them. A mount point absent from the listing gives
// 0 bytes, yet the call still returns 1.
QELGPK_API int __cdecl GetDeviceAvailableSize(unsigned long long& dataFree, unsigned long long& cardFree) {
    std::string df;
    if (!RunAdbShell(L"df", df, true) || df.empty()) return 0;
    dataFree = ParseDfFree(L"/data", df);
    cardFree = ParseDfFree(L"/sdcard", df);
    return 1;
}

QELGPK_API const wchar_t* __cdecl SDK2OS(unsigned apiLevel) { return SdkLevelToSystemName(apiLevel); }
