// Processes by executable name, the parent process, device paths and the
// choice of adb executable, with real probe processes under Wine.
#include "QelUtils.h"
#include "probe_copy.h"
#include "processes/process_paths.h"

#include <gtest/gtest.h>

using namespace qel_test;

namespace {

// Checks how the library finds, ends and chooses processes, using copies of a probe program
// started under chosen names. Ask sends a probe one command and returns its first reply line;
// NextLine fetches a further one. Some library calls run in the test process, others inside a
// probe, which has its own copy of the library beside it and so starts with no adb path chosen.
// The order of the questions put to one probe therefore matters. The device name returned here
// lets a test build an expected path from the machine's real drives.
std::wstring DeviceOf(const wchar_t* drive) {
    wchar_t device[MAX_PATH] = {};
    EXPECT_NE(0u, QueryDosDeviceW(drive, device, MAX_PATH));
    return device;
}

}  // namespace

TEST(DevicePath, FirstDriveWhoseDeviceNameEndsAtABackslash) {
    // Volume1 is a prefix of Volume10, so a plain prefix match would put the second case on C:.
    // The character after the device name must be a backslash, and there it is 0, so the search
    // goes on to D:. F: has the same device as D: and must lose to it because it comes later.
    const std::vector<qel_internal::DriveDevice> drives = {
        {L"C:", L"\\Device\\HarddiskVolume1"},
        {L"D:", L"\\Device\\HarddiskVolume10"},
        {L"E:", L"\\Device\\CdRom0"},
        {L"F:", L"\\Device\\HarddiskVolume10"},
    };
    struct Case {
        const wchar_t* device;
        const wchar_t* drive;
    } cases[] = {
        {L"\\Device\\HarddiskVolume1\\dir\\qel_adb.exe", L"C:\\dir\\qel_adb.exe"},
        {L"\\Device\\HarddiskVolume10\\dir\\qel_adb.exe", L"D:\\dir\\qel_adb.exe"},
        {L"\\DEVICE\\harddiskvolume1\\x", L"C:\\x"},
        {L"\\Device\\CdRom0\\setup.exe", L"E:\\setup.exe"},
        {L"\\Device\\HarddiskVolume1", L""},
        {L"\\Device\\HarddiskVolume2\\x", L""},
        {L"C:\\already\\a\\drive\\path", L""},
        {L"", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::wstring(c.drive), qel_internal::DrivePathFromDevices(c.device, drives)) << Utf8(c.device);
    // Null gives an empty path, just like an unknown device or a bare device name without a
    // backslash.
    EXPECT_EQ(L"", qel_internal::DrivePathFromDevices(nullptr, drives));
}

TEST(DevicePath, ThisMachinesDrives) {
    EXPECT_EQ(L"C:\\windows\\notepad.exe",
              qel_internal::DevicePathToDrivePath((DeviceOf(L"C:") + L"\\windows\\notepad.exe").c_str()));
    EXPECT_EQ(L"", qel_internal::DevicePathToDrivePath(nullptr));
}

TEST(Processes, FoundAndKilledByNameIgnoringCase) {
    // Assumes that no process of this name is running on the machine; the same holds for the tests
    // that follow.
    EXPECT_EQ(0, QelUtilsBase::FindProcess(L"qel_adb.exe"));
    EXPECT_EQ(1, QelUtilsBase::KillProcess(L"qel_adb.exe", 0)) << "nothing to end is still a success";

    ProbeCopy adb(L"QEL_ADB.EXE");
    ChildProcess first, second;
    ASSERT_TRUE(adb.Start(first));
    ASSERT_TRUE(adb.Start(second));
    // Waiting for the reply makes sure that the probe is up before the processes are searched.
    ASSERT_EQ(std::to_string(first.Pid()), Ask(first, "pid"));
    ASSERT_EQ(std::to_string(second.Pid()), Ask(second, "pid"));

    EXPECT_EQ(1, QelUtilsBase::FindProcess(L"qel_adb.exe"));
    // The whole file name has to match, extension included.
    EXPECT_EQ(0, QelUtilsBase::FindProcess(L"qel_adb"));
    EXPECT_EQ(0, QelUtilsBase::FindProcess(L""));
    EXPECT_EQ(0, QelUtilsBase::FindProcess(nullptr));

    // Both probes run from one executable, and one call must end both.
    EXPECT_EQ(1, QelUtilsBase::KillProcess(L"Qel_Adb.exe", 0));
    EXPECT_EQ(-1, first.Wait()) << "ended with exit code -1";
    EXPECT_EQ(-1, second.Wait());
    EXPECT_EQ(0, QelUtilsBase::FindProcess(L"qel_adb.exe"));
}

TEST(Processes, KillSparesTheCallerWhenAsked) {
    ProbeCopy copy(L"qel_adb.exe");
    ChildProcess caller, other;
    ASSERT_TRUE(copy.Start(caller));
    ASSERT_TRUE(copy.Start(other));
    // The kill runs inside the caller, whose executable has the same name as the target, so only
    // its process identity can spare it. That it can still answer here, and again below, shows
    // that it survived.
    EXPECT_EQ("1", Ask(caller, "kill 1 QEL_ADB.exe"));
    EXPECT_EQ(-1, other.Wait());
    EXPECT_EQ(std::to_string(caller.Pid()), Ask(caller, "pid"));
}

TEST(Processes, OtherPhoneManagersAreNoticed) {
    EXPECT_EQ(0, QelUtilsBase::RelativeProcessCheck());
    // The odd case of the extension shows that this check ignores case as well.
    ProbeCopy manager(L"360mobilemgr.EXE");
    ChildProcess probe;
    ASSERT_TRUE(manager.Start(probe));
    ASSERT_EQ("ok", Ask(probe, "close"));
    EXPECT_EQ(1, QelUtilsBase::RelativeProcessCheck());
}

TEST(Processes, ParentIsTheStartingProcess) {
    ProbeCopy copy;
    ChildProcess probe;
    ASSERT_TRUE(copy.Start(probe));
    EXPECT_EQ(std::to_string(GetCurrentProcessId()), Ask(probe, "parent"));
}

// A library folder with its own drv\qel_adb.exe, and a running adb of
// another folder (a probe copy, so it really runs).
struct AdbFolders : testing::Test {
    // Its folder holds the library the probes load, so the drv folder made in SetUp is where that
    // library looks for its own adb.
    ProbeCopy library;
    ProbeCopy elsewhere{L"qel_adb.exe"};
    std::string ownAdb;
    // Declared after the folders, so it is destroyed before them.
    ChildProcess foreignAdb;

    void SetUp() override {
        ASSERT_TRUE(CreateDirectoryW((library.dir / L"drv").c_str(), nullptr));
        // Two bytes are enough because these tests compare the path and do not start the file.
        ASSERT_TRUE(WriteFileBytes(library.dir / L"drv\\qel_adb.exe", "MZ"));
        ownAdb = Utf8(library.dir / L"drv\\qel_adb.exe");
    }
    void StartForeignAdb() {
        ASSERT_TRUE(elsewhere.Start(foreignAdb));
        ASSERT_EQ("ok", Ask(foreignAdb, "close"));
    }
};

TEST_F(AdbFolders, OwnAdbWhenNoneRunsAndKeptOnceChosen) {
    ChildProcess probe;
    ASSERT_TRUE(library.Start(probe));
    EXPECT_EQ(ownAdb, Ask(probe, "adbpath accept"));
    StartForeignAdb();
    // The reply is the path itself with no "filter" line before it, although an acceptable adb now
    // runs.
    EXPECT_EQ(ownAdb, Ask(probe, "adbpath accept")) << "the filter is not asked again";
}

TEST_F(AdbFolders, RunningAdbTheFilterAcceptsInItsDrivePath) {
    StartForeignAdb();
    // Three probes because a choice is kept for the life of a process; one probe would repeat its
    // first answer.
    ChildProcess accepting, rejecting, unfiltered;
    ASSERT_TRUE(library.Start(accepting));
    ASSERT_TRUE(library.Start(rejecting));
    ASSERT_TRUE(library.Start(unfiltered));
    const std::string foreign = "filter " + Utf8(elsewhere.exe);

    // The probe prints a line when its filter is called and then the chosen path, so the two lines
    // must be read in this order.
    EXPECT_EQ(foreign, Ask(accepting, "adbpath accept"));
    EXPECT_EQ(Utf8(elsewhere.exe), NextLine(accepting));

    EXPECT_EQ(foreign, Ask(rejecting, "adbpath reject"));
    EXPECT_EQ(ownAdb, NextLine(rejecting));

    // Without a filter the running adb is passed over, and the first reply is already the path.
    EXPECT_EQ(ownAdb, Ask(unfiltered, "adbpath none"));
}

TEST_F(AdbFolders, LibrarysOwnAdbEvenWhenARunningOneIsAccepted) {
    StartForeignAdb();
    ChildProcess probe;
    ASSERT_TRUE(library.Start(probe));
    // The filter is still asked and accepts, yet this variant answers with the library's own path.
    EXPECT_EQ("filter " + Utf8(elsewhere.exe), Ask(probe, "qeladbpath accept"));
    EXPECT_EQ(ownAdb, NextLine(probe));
    EXPECT_EQ(ownAdb, Ask(probe, "adbpath accept")) << "the shared cache holds the library's own";
}

TEST_F(AdbFolders, NoPathWithoutTheLibrarysOwnAdb) {
    // With the file gone and no adb running there is nothing to choose, and both variants return
    // null, printed as "(null)".
    ASSERT_TRUE(DeleteFileW((library.dir / L"drv\\qel_adb.exe").c_str()));
    ChildProcess probe;
    ASSERT_TRUE(library.Start(probe));
    EXPECT_EQ("(null)", Ask(probe, "adbpath none"));
    EXPECT_EQ("(null)", Ask(probe, "qeladbpath none"));
}
