// An app uninstall on the simulated phone: its data folders go only after
// adb reported success, and paths outside the storage card are never touched.
#include "adb/adb_commands.h"
#include "phone_fixture.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

bool Exists(const PhoneFolder& phone, const char* phonePath) {
    return GetFileAttributesW(phone.Store().LocalPath(phonePath).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void MakeFolder(const PhoneFolder& phone, const char* phonePath) {
    const std::wstring local = phone.Store().LocalPath(phonePath);
    for (size_t slash = local.find(L'\\', 3); slash != std::wstring::npos; slash = local.find(L'\\', slash + 1))
        CreateDirectoryW(local.substr(0, slash).c_str(), nullptr);
    CreateDirectoryW(local.c_str(), nullptr);
}

TEST(AppUninstall, DataFoldersGoOnlyAfterSuccessAndOnlyInsideTheCard) {
    PhoneFolder phone;
    phone.Set("usb", "\"ready\"");
    phone.Set("server_running", "true");
    phone.Set("packages", R"([{"name":"com.example.game"}])");
    for (const char* folder : {"/sdcard/game/data", "/sdcard/keep", "/data/local/tmp/keep"}) MakeFolder(phone, folder);

    // Not installed: adb prints no "Success", so the data stays.
    EXPECT_FALSE(AdbUninstallPackage("com.example.other", "/sdcard/game/data+"));
    EXPECT_TRUE(Exists(phone, "/sdcard/game/data"));

    EXPECT_TRUE(AdbUninstallPackage("com.example.game",
                                    "/sdcard/game/data+/sdcard/../data/local/tmp/keep+/sdcard+/data/local/tmp/keep+"));
    EXPECT_FALSE(Exists(phone, "/sdcard/game/data"));
    EXPECT_TRUE(Exists(phone, "/sdcard/keep"));
    EXPECT_TRUE(Exists(phone, "/data/local/tmp/keep"));
    int removals = 0;
    for (const std::string& line : phone.LogLines()) removals += line.find("shell rm") != std::string::npos;
    EXPECT_EQ(1, removals);
}

}  // namespace
