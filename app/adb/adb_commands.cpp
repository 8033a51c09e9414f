/*
 * Builds adb command lines, runs them and turns the printed text into device facts or success
 * values. Commands pass through Run to RunAdbCommand, the shell queries by way of AdbShell, and
 * the parsers of adb_texts read what comes back. AdbGetDeviceState stores the adb path it used
 * under a lock and AdbGetDeviceName reuses it, so the state query has to come first.
 */
#include "adb/adb_commands.h"
#include "apps/uninstall_plan.h"

#include "adb/adb_runner.h"
#include "device/phone_services.h"
#include "device/phone_settings.h"

#include <mutex>

#include <windows.h>

using namespace qel_phone_link;

namespace {

const int kQueryIdleMs = 20000;
// Differs from kAdbNoWaitIdleMs (2500), so commands with this limit still wait for the busy flag.
const int kShortIdleMs = 2000;

// The adb path of the last device-state query, for the name query.
std::mutex g_pathLock;
std::wstring g_stateAdbPath;

// An empty adb path gives 0, the same as a child that could not be started. RunAdbCommand writes
// errorClass only for error text, so callers set theirs to 0 beforehand.
int Run(const std::wstring& adb, const std::wstring& words, std::string& output, int idleMs, int* errorClass = nullptr) {
    if (adb.empty()) return 0;
    int ignored = 0;
    return RunAdbCommand((adb + words).c_str(), errorClass ? errorClass : &ignored, &output, idleMs);
}

std::wstring DfValue(const char* mountPath, bool total) {
    std::string df;
    if (!AdbShell(L"df", &df, true)) return L"0";
    const uint64_t bytes = total ? ParseDfTotal(df, mountPath) : ParseDfFree(df, mountPath);
    return std::to_wstring(bytes);
}

}  // namespace

// The output is filled even when the result is 0, and it holds adb's error text if nothing came on
// standard output. Error text of no known class still counts as success, so callers must check
// what they read.
int AdbShell(const wchar_t* command, std::string* output, bool raw) {
    if (!command) return 0;
    int errorClass = 0;
    std::string text;
    const int started = Run(AdbPath(), std::wstring(L" shell ") + command, text, kQueryIdleMs, &errorClass);
    if (output) *output = raw ? text : ShellFirstLine(text);
    return started && errorClass == 0 ? 1 : 0;
}

int AdbGetDeviceState(int retry, std::string* serial) {
    const std::wstring adb = AdbPath();
    {
        std::lock_guard<std::mutex> hold(g_pathLock);
        g_stateAdbPath = adb;
    }
    int errorClass = 0;
    std::string output;
    if (!Run(adb, L" devices", output, kQueryIdleMs, &errorClass)) return kDeviceAdbFailed;
    if (errorClass == kAdbTimedOut) {
        // Replaces the idle time-out number, which would otherwise make ClassifyAdbStderr report a
        // time-out for the next error text too.
        AdbLastError = 1004;
        return kDeviceAdbTimedOut;
    }
    if (errorClass > 0) return kDeviceAdbFailed;
    int lastError = AdbLastError;
    bool daemonFailed = false;
    std::string found;
    const int state = ParseDevicesOutput(output, found, lastError, daemonFailed);
    AdbLastError = lastError;
    // Only a call with retry 0 gets here; the repeated call passes 1, so a daemon that keeps
    // failing cannot cause endless recursion.
    if (daemonFailed && retry == 0) {
        AdbKillServer();
        return AdbGetDeviceState(1, serial);
    }
    if (state == kDeviceOne && serial) *serial = found;
    return state;
}

// Before the first state query the stored path is empty, both commands return 0 and the name stays
// empty.
std::string AdbGetDeviceName() {
    std::wstring adb;
    {
        std::lock_guard<std::mutex> hold(g_pathLock);
        adb = g_stateAdbPath;
    }
    std::string manufacturer, model;
    Run(adb, L" shell getprop ro.product.manufacturer", manufacturer, kShortIdleMs);
    Run(adb, L" shell getprop ro.product.model", model, kShortIdleMs);
    return DeviceNameFrom(AdbFirstLine(manufacturer), AdbFirstLine(model));
}

int AdbGetSdkLevel() {
    std::string line;
    if (!AdbShell(L"getprop ro.build.version.sdk", &line, false)) return 0;
    return SdkLevelFrom(line);
}

int AdbGetLcdDensity(std::string* output) { return AdbShell(L"getprop ro.sf.lcd_density", output, false); }

int AdbGetCpuPlatform(std::string* output) {
    std::string line;
    int result = AdbShell(L"getprop ro.board.platform", &line, false);
    // The second property is asked for only when the first query worked but printed an empty line.
    if (result && line.empty()) result = AdbShell(L"getprop ro.mediatek.platform", &line, false);
    if (output) *output = line;
    return result;
}

std::wstring AdbGetImei() {
    std::string output;
    // The result can be ignored: empty output becomes "-1" in ImeiFrom.
    AdbShell(L"dumpsys iphonesubinfo", &output, true);
    return ImeiFrom(AnsiToWide(output));
}

std::wstring AdbGetWlanMac() {
    std::string output;
    AdbShell(L"cat /sys/class/net/wlan0/address", &output, true);
    return WlanMacFrom(AnsiToWide(output));
}

std::wstring AdbGetDataTotal() { return DfValue("/data", true); }
std::wstring AdbGetDataFree() { return DfValue("/data", false); }
std::wstring AdbGetSdcardTotal() { return DfValue("/sdcard", true); }
std::wstring AdbGetSdcardFree() { return DfValue("/sdcard", false); }

bool AdbIsPackageInstalled(const wchar_t* packageName) {
    // The name goes unquoted into a shell command, so anything but letters, digits, '.' and '_' is
    // refused first.
    if (!packageName || !IsPackageName(std::wstring(packageName))) return false;
    std::string output;
    if (!Run(AdbPath(), std::wstring(L" shell pm path ") + packageName, output, kShortIdleMs)) return false;
    return AnsiToWide(output).find(packageName) != std::wstring::npos;
}

bool AdbUninstallPackage(const char* packageName, const char* dataPaths) {
    if (!packageName || !IsPackageName(std::string(packageName))) return false;
    std::string output;
    Run(AdbPath(), L" uninstall " + AnsiToWide(packageName), output, kShortIdleMs);
    // The game's data stays on the card unless the app itself is gone.
    if (!UninstallSucceeded(output)) return false;
    std::vector<std::string> skipped;
    for (const std::string& command : DataPathRemoveCommands(dataPaths ? dataPaths : "", &skipped)) {
        // Removal results are not checked; the return value speaks for the uninstall alone.
        AdbShell(AnsiToWide(command).c_str(), &output, true);
    }
    for (const std::string& path : skipped) {
        OutputDebugStringA(("data path not removed: " + path + "\n").c_str());
    }
    return true;
}

bool AdbBroadcastAgentRestart() {
    std::string output;
    // True means that adb was started, not that the broadcast was received.
    return Run(AdbPath(), L" shell am broadcast -a com.tobrelin.market.pc.action.RESTART", output,
               kAdbNoWaitIdleMs) != 0;
}

bool AdbForwardAgentPort() {
    std::string output;
    return Run(AdbPath(), L" forward tcp:" + std::to_wstring(AgentPort()) + L" tcp:11148", output, kQueryIdleMs) != 0;
}

int AdbInstallApk(const wchar_t* apkPath, int* errorClass, std::string* output) {
    // Cleared here because RunAdbCommand leaves the class alone when there is no error text.
    if (errorClass) *errorClass = 0;
    if (output) output->clear();
    if (!apkPath) return 0;
    std::string text;
    const int started = Run(AdbPath(), std::wstring(L" install -r \"") + apkPath + L"\"", text, kQueryIdleMs, errorClass);
    if (output) *output = text;
    // Nonzero only says that adb ran; whether the package was installed has to be read from output
    // and errorClass.
    return started;
}
