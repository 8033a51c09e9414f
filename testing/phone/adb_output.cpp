/*
 * Forms the tools' output from the JSON state or from plain values, without changing the state.
 * For df, Mounts builds one table and DfText picks one of three functions to render it. Push and
 * install share PushRateLine, so both show the same cable speed. Numbers and columns go through
 * Format, which limits the length, while package names and labels are joined as strings of any
 * length.
 */
#include "adb_output.h"

#include <cstdarg>
#include <cstdio>

namespace qel_phone {

namespace {

const char kDevicesHeader[] = "List of devices attached \r\n";
const uint64_t kKiB = 1024, kMiB = kKiB * 1024, kGiB = kMiB * 1024;
// Bytes per second of the simulated cable: 51200 bytes take 0.040 s.
const double kPushBytesPerSecond = 1250.0 * 1024;

// Holds at most 511 characters; longer text is cut, not overrun. The arguments are unchecked
// varargs, so a std::string has to be passed as c_str() and a uint64_t cast to match %llu.
std::string Format(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// Sizes are in bytes. free must not exceed total, because the used size is their unsigned
// difference. The pointers are not owned; string literals fill them, which outlive the table.
struct Mount {
    const char* device;
    const char* path;
    uint64_t total;
    uint64_t free;
};

std::vector<Mount> Mounts(const Json::Value& state) {
    const Json::Value& storage = state["storage"];
    std::vector<Mount> mounts = {
        {"tmpfs", "/dev", 510 * kMiB, 510 * kMiB - 48 * kKiB},
        {"/dev/block/mmcblk0p9", "/system", 1536 * kMiB, 412 * kMiB},
        {"/dev/block/mmcblk0p12", "/data", storage["data_total"].asUInt64(),
         storage["data_free"].asUInt64()},
        {"/dev/block/mmcblk0p8", "/cache", 840 * kMiB, 826 * kMiB},
    };
    // Only a mounted card has a row of its own. An emulated one gets none, and neither does a
    // missing or denied one.
    if (state["card"].asString() == "mounted") {
        mounts.push_back({"/dev/block/vold/179:17", "/mnt/sdcard", storage["sdcard_total"].asUInt64(),
                          storage["sdcard_free"].asUInt64()});
    }
    return mounts;
}

// The limits are inclusive: 1536 MiB gives "1.5G", 412 MiB "412.0M", 48 KiB "48.0K" and zero
// "0.0K". One byte below 1 GiB still counts as M and rounds to "1024.0M".
std::string SizeColumn(uint64_t bytes) {
    if (bytes >= kGiB) return Format("%.1fG", static_cast<double>(bytes) / kGiB);
    if (bytes >= kMiB) return Format("%.1fM", static_cast<double>(bytes) / kMiB);
    return Format("%.1fK", static_cast<double>(bytes) / kKiB);
}

std::string BlocksDf(const std::vector<Mount>& mounts) {
    std::string text = "Filesystem           1K-blocks      Used Available Use% Mounted on\r\n";
    for (const Mount& m : mounts) {
        // Used is taken from the rounded block counts, so used and available add up to the total.
        uint64_t total = m.total / kKiB, available = m.free / kKiB, used = total - available;
        // Rounds up: /system has 1150976 of 1572864 blocks used, 73.2 percent, and shows 74%. A
        // total of zero shows 0% instead of dividing by it.
        unsigned percent = total ? static_cast<unsigned>((used * 100 + total - 1) / total) : 0;
        text += Format("%-20s %9llu %9llu %9llu %3u%% %s\r\n", m.device,
                       static_cast<unsigned long long>(total), static_cast<unsigned long long>(used),
                       static_cast<unsigned long long>(available), percent, m.path);
    }
    return text;
}

std::string SizeDf(const std::vector<Mount>& mounts, bool wide) {
    std::string text = wide ? "Filesystem               Size     Used     Free   Blksize\r\n"
                            : "Filesystem             Size   Used   Free   Blksize\r\n";
    // Has to fit the heading chosen above: 20 for the path, a space and 8 end the Size column at
    // 29, with 6 at 27. It is an int because "%*s" reads one.
    const int width = wide ? 8 : 6;
    for (const Mount& m : mounts) {
        text += Format("%-20s %*s %*s %*s   %d\r\n", m.path, width, SizeColumn(m.total).c_str(), width,
                       SizeColumn(m.total - m.free).c_str(), width, SizeColumn(m.free).c_str(), 4096);
    }
    return text;
}

// Each figure is rounded down from bytes on its own. With 2048 bytes total and 1536 free it prints
// 2K, 0K used and 1K available, where BlocksDf would show 1 used.
std::string WordsDf(const std::vector<Mount>& mounts) {
    std::string text;
    for (const Mount& m : mounts) {
        text += Format("%s: %lluK total, %lluK used, %lluK available (block size %d)\r\n", m.path,
                       static_cast<unsigned long long>(m.total / kKiB),
                       static_cast<unsigned long long>((m.total - m.free) / kKiB),
                       static_cast<unsigned long long>(m.free / kKiB), 4096);
    }
    return text;
}

}  // namespace

std::string DaemonBanner(bool started) {
    return std::string("* daemon not running. starting it now on port 5037 *\r\n") +
           (started ? "* daemon started successfully *\r\n" : "* failed to start daemon *\r\n");
}

namespace {

// "devices -l" pads the serial and adds the phone's model once adb reaches it.
std::string DeviceLine(const std::string& serial, const std::string& state, bool longFormat, int transport) {
    // The short form separates with a tab. The long form pads the serial to 22 characters and does
    // not cut a longer one.
    if (!longFormat) return serial + "\t" + state + "\r\n";
    std::string line = Format("%-22s %s", serial.c_str(), state.c_str());
    if (state == "device") line += " product:m0xx model:GT_I9300 device:m0";
    return line + Format(" transport_id:%d\r\n", transport);
}

}  // namespace

std::string DevicesText(const Json::Value& state, bool longFormat) {
    const std::string mode = state["devices_mode"].asString();
    const std::string serial = state["serial"].asString();
    const std::string usb = state["usb"].asString();
    // Tested before the cable, so the fault shows here even for an unplugged phone, while
    // DeviceError reports the missing phone first.
    if (mode == "protocol_fault") return kDevicesHeader + std::string("error: protocol fault (no status)\r\n\r\n");
    std::string lines;
    if (usb == "plugged") {
        lines = DeviceLine(serial, "unauthorized", longFormat, 1);
    } else if (usb == "ready") {
        lines = DeviceLine(serial, mode == "offline" ? "offline" : "device", longFormat, 1);
        // Must stay equal to kSecondDevice in adb_dispatch.cpp, or a serial listed here would be
        // refused after "-s".
        if (mode == "two") lines += DeviceLine("emulator-5554", "device", longFormat, 2);
    }
    // With an unplugged phone, lines is empty and only the header and the blank line remain.
    return kDevicesHeader + lines + "\r\n";
}

// Any layout other than "blocks", "words" or "size_wide", an unset one included, gives the narrow
// size table.
std::string DfText(const Json::Value& state) {
    const std::string layout = state["df_layout"].asString();
    const std::vector<Mount> mounts = Mounts(state);
    if (layout == "blocks") return BlocksDf(mounts);
    if (layout == "words") return WordsDf(mounts);
    return SizeDf(mounts, layout == "size_wide");
}

// The link is formed for every card state; all but "emulated" point to the path Mounts uses for a
// mounted card.
std::string SdcardLinkLine(const Json::Value& state) {
    const bool emulated = state["card"].asString() == "emulated";
    return std::string("lrwxrwxrwx root     root              2013-06-18 10:26 sdcard -> ") +
           (emulated ? "/storage/emulated/legacy" : "/mnt/sdcard") + "\r\n";
}

// A missing package shows by the absent "Packages:" section, not by an error. The codePath has the
// same form as the answer of "pm path" in adb_shell.cpp, so keep the two alike.
std::string DumpsysPackageText(const Json::Value* package) {
    std::string text = "Permissions:\r\n\r\n";
    if (!package) return text;
    const std::string name = (*package)["name"].asString();
    return text + "Packages:\r\n  Package [" + name + "] (41a2b3c8):\r\n    userId=10062 gids=[3003]\r\n" +
           "    codePath=/data/app/" + name + "-1.apk\r\n" +
           Format("    versionCode=%d targetSdk=17\r\n", (*package)["version_code"].asInt()) +
           "    versionName=" + (*package)["version_name"].asString() + "\r\n";
}

// Without an IMEI the Device ID line is left out altogether, not printed empty.
std::string IphoneSubInfoText(const std::string& imei) {
    std::string text = "Phone Subscriber Info:\r\n  Phone Type = GSM\r\n";
    return imei.empty() ? text : text + "  Device ID = " + imei + "\r\n";
}

std::string PushRateLine(uint64_t bytes) {
    // Rounds to whole milliseconds first, and the rate is then formed from the rounded time, so
    // the two printed figures agree: 51200 bytes give 0.040 s, and 50 KiB in that time 1250 KB/s.
    double seconds = static_cast<double>(static_cast<uint64_t>(bytes / kPushBytesPerSecond * 1000 + 0.5)) / 1000;
    // Keeps the division below from meeting zero for tiny files.
    if (seconds < 0.001) seconds = 0.001;
    // The integer division counts whole KiB only: 1500 bytes count as 1 KiB in 0.001 s and print
    // 1000 KB/s, while 100 bytes print 0.
    unsigned rate = bytes ? static_cast<unsigned>(bytes / kKiB / seconds + 0.5) : 0;
    return Format("%u KB/s (%llu bytes in %.3fs)\r\n", rate, static_cast<unsigned long long>(bytes), seconds);
}

std::vector<std::string> PushProgress(uint64_t bytes) {
    std::vector<std::string> chunks;
    if (bytes == 0) return chunks;
    // Always eight steps of 12.5 percent, whatever the size; only the first carries the "x".
    for (int step = 1; step <= 8; ++step) {
        chunks.push_back(Format(step == 1 ? "x;%.2f" : ";%.2f", step * 12.5));
    }
    return chunks;
}

std::string InstallText(uint64_t bytes, const std::string& phoneFile, const std::string& answer) {
    return PushRateLine(bytes) + "\tpkg: " + phoneFile + "\r\n" + answer + "\r\n";
}

std::string BadgingText(const Json::Value& apk) {
    const std::string package = apk["package"].asString();
    // The labels fall back in a chain: launch_label to label, label to the package name. An apk
    // with only the package "a.b" prints "a.b" in all three label places.
    const std::string label = apk.get("label", package).asString();
    const std::string launchLabel = apk.get("launch_label", label).asString();
    const std::string icon = apk["icon"].asString();
    return "package: name='" + package + "' versionCode='" + std::to_string(apk["version_code"].asInt()) +
           "' versionName='" + apk["version_name"].asString() + "'\r\n" +
           "sdkVersion:'" + apk.get("min_sdk", "8").asString() + "'\r\n" +
           "targetSdkVersion:'17'\r\n" +
           "uses-permission:'android.permission.INTERNET'\r\n" +
           "application-label:'" + label + "'\r\n" +
           "application-icon-240:'" + icon + "'\r\n" +
           "application: label='" + label + "' icon='" + icon + "'\r\n" +
           "launchable-activity: name='" + package + ".MainActivity'  label='" + launchLabel + "' icon=''\r\n" +
           "uses-feature:'android.hardware.touchscreen'\r\n" +
           "main\r\n" +
           "supports-screens: 'small' 'normal' 'large' 'xlarge'\r\n" +
           "supports-any-density: 'true'\r\n" +
           "locales: '--_--'\r\n" +
           "densities: '160' '240'\r\n";
}

}  // namespace qel_phone
