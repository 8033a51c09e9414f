// An app uninstall on the simulated phone: its data folders go only after
// adb reported success, and paths outside the storage card are never touched.
#include "adb/adb_commands.h"
#include "phone_fixture.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

TEST(AppUninstall, DataFoldersGoOnlyAfterSuccessAndOnlyInsideTheCard) {
    PhoneFolder phone;
    phone.Set("usb", "\"ready\"");
    phone.Set("server_running", "true");
    phone.Set("packages", R"([{"name":"com.example.game"}])");
    for (const char* folder : {"/sdcard/game/data", "/sdcard/keep", "/data/local/tmp/keep"}) phone.MakeFolder(folder);

    // Not installed: adb prints no "Success", so the data stays.
    EXPECT_FALSE(AdbUninstallPackage("com.example.other", "/sdcard/game/data+"));
    EXPECT_TRUE(phone.Has("/sdcard/game/data"));

    EXPECT_TRUE(AdbUninstallPackage("com.example.game",
                                    "/sdcard/game/data+/sdcard/../data/local/tmp/keep+/sdcard+/data/local/tmp/keep+"));
    EXPECT_FALSE(phone.Has("/sdcard/game/data"));
    EXPECT_TRUE(phone.Has("/sdcard/keep"));
    EXPECT_TRUE(phone.Has("/data/local/tmp/keep"));
    int removals = 0;
    for (const std::string& line : phone.LogLines()) removals += line.find("shell rm") != std::string::npos;
    EXPECT_EQ(1, removals);
}

}  // namespace
