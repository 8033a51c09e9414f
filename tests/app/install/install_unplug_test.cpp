// The cable pulled out of the simulated phone at each step of an install
// (the check before the install call, the call itself, between its two
// attempts, a save's push and the agent's check that follows it), then
// plugged in again: the install ends with a failure or a
// result and lets go of its row, no package is started again once the
// phone stopped answering, and with the phone back the queue goes on with
// a row handed over while the phone was away. The row that waited behind
// the install only has to end: until the program has seen the cable go,
// the queue may take it and fail it as well. Where the cable goes at a command that
// answers at once, the window's thread is kept from its messages while the
// install fails, as the disconnection's own adb work on that thread keeps it
// in the program; the row must still end with the worker's last word. The
// file makes a program for each step (UNPLUG_STEP, the stem of its package
// file), so that each stays well inside its time-out on a loaded machine.
#include <windows.h>

#include <gtest/gtest.h>

#include "install_road_suite.h"
#include "support/program_copy.h"
#include "support/test_files.h"

using namespace install_road;
using qel_test::Utf8;

namespace {

struct Step {
    const char* what;
    const char* file;                 // the package file, named for its step
    std::vector<std::string> faults;  // scripted, each with a match of its own
    // From the phone's call of this text on, the window's thread is held
    // until the worker has handed its outcome over; none: never held.
    const char* holdFrom;
    // adb install calls of the file, the fewest and the most.
    size_t fewestInstallCalls, mostInstallCalls;
};

const char kCheck[] = "shell getprop ro.build.version.sdk";  // the install's first call

const Step kSteps[] = {
    // The phone's system level is never read, so both attempts would be the
    // same plain install: one at the most. None when the window saw the
    // phone go before it was held (its batch of messages can outlast the
    // check on a loaded machine) and its ending of every adb took the
    // install call's before the call reached the phone.
    {"before the install call", "check.apk", {R"({"match":"getprop ro.build.version.sdk","disconnect":true})"},
     kCheck, 0, 1},
    {"during the install call", "during.apk", {R"({"match":"during.apk","disconnect":true,"silent_ms":120000})"},
     nullptr, 1, 1},
    {"between the two attempts", "between.apk",
     {R"({"match":"install -r -s","install_failure":"INSTALL_FAILED_INVALID_INSTALL_LOCATION"})",
      R"({"match":"between.apk","disconnect":true})"},
     kCheck, 2, 2},
    {"before a save's push", "push.gsv", {R"({"match":"push","disconnect":true})"}, "push", 0, 0},
    {"during a save's push", "pushing.gsv", {R"({"match":"push","disconnect":true,"silent_ms":120000})"}, nullptr,
     0, 0},
    {"during the agent's check", "agent.gsv", {R"({"match":"pm path com.tobrelin.market","disconnect":true})"},
     "pm path com.tobrelin.market", 0, 0},
};

std::string Stem(const std::string& file) { return file.substr(0, file.find('.')); }
std::string PackageOf(const std::string& file) { return "com.t." + Stem(file); }

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool OnThisProgramsRoad(const Step& step) { return Stem(step.file) == UNPLUG_STEP; }

// Writes the package file of a step, an APK known to the phone by its name.
bool WritePackage(const PhoneFolder& phone, const std::wstring& path, const std::string& file) {
    if (EndsWith(file, ".apk"))
        phone.Set("apks/-", "{\"file\":\"" + file + "\",\"package\":\"" + PackageOf(file) + "\"}");
    return qel_test::WriteFileBytes(path, std::string(5000, file[0]));
}

// Whether an adb call after the first `from` of the log holds text.
bool CalledSince(const PhoneFolder& phone, size_t from, const std::string& text) {
    const std::vector<std::string> calls = CallsOf(phone, "adb");
    for (size_t i = from; i < calls.size(); ++i)
        if (calls[i].find(text) != std::string::npos) return true;
    return false;
}

size_t InstallCallsOf(const PhoneFolder& phone, const std::string& file) {
    size_t count = 0;
    for (const std::string& call : CallsOf(phone, "adb"))
        count += call.compare(0, 8, "install ") == 0 && call.find(file) != std::string::npos ? 1 : 0;
    return count;
}

class InstallUnplug : public InstallRoadSuite {
protected:
    // The row of the package ended: moved to the finished list, or left
    // with a failure text and no busy word.
    static bool Ended(const wchar_t* package) {
        if (RowOf(Finished(), package)) return true;
        const _tagTaskInfo* row = RowOf(Tasks(), package);
        return row && row->state.Find(L"失败") >= 0 && !Busy(row->state);
    }
};

TEST(InstallUnplugCopy, RunsInAProgramFolderOfItsOwn) {
    qel_test::TempDir folder;
    EXPECT_EQ(0, qel_test::RunDisabledCasesInCopy(folder.Path(), {L"skin", L"drv", L"phone_agent.exe",
                                                                  L"tobrelin_market.apk"},
                                                  "InstallUnplug.DISABLED_*"))
        << "the copy's cases failed (their output is above)";
}

TEST_F(InstallUnplug, DISABLED_CablePulledAtEachStepFailsTheInstallAndTheQueueGoesOnOncePluggedIn) {
    qel_test::TempDir work;
    int taskId = 800;
    for (const Step& step : kSteps) {
        if (!OnThisProgramsRoad(step)) continue;
        SCOPED_TRACE(step.what);
        const std::wstring path = work / qel_test::Wide(step.file);
        const std::wstring package = qel_test::Wide(PackageOf(step.file));
        const std::string behind = Stem(step.file) + "_behind.apk";
        const std::string last = Stem(step.file) + "_last.apk";
        ASSERT_TRUE(WritePackage(*s_phone, path, step.file));
        for (const std::string& file : {behind, last})
            ASSERT_TRUE(WritePackage(*s_phone, work / qel_test::Wide(file), file));
        s_phone->Set("faults", "[]");
        for (const std::string& fault : step.faults) s_phone->Set("faults/-", fault);

        const size_t calls = CallsOf(*s_phone, "adb").size();
        const size_t logged = s_phone->LogLines().size();
        ASSERT_TRUE(AddDownloaded(taskId++, path, package.c_str()));
        ASSERT_TRUE(AddDownloaded(taskId++, work / qel_test::Wide(behind), qel_test::Wide(PackageOf(behind)).c_str()));
        if (step.holdFrom) {
            ASSERT_TRUE(PumpUntil([&] { return CalledSince(*s_phone, calls, step.holdFrom); }));
            ASSERT_TRUE(HoldWindowUntilWorkerHandsOver());
        }
        ASSERT_TRUE(PumpUntil([] { return InstallWorkerTaskId() == 0 && g_bPhoneConnected == 0; }))
            << "the install's worker holds task " << InstallWorkerTaskId() << ", the phone is "
            << (g_bPhoneConnected ? "connected" : "gone") << ", the row reads " << StateOf(package)
            << "; the phone saw:" << LogSince(*s_phone, logged);
        PumpUntil([] { return true; });  // what the worker posted before it let go

        const _tagTaskInfo* row = RowOf(Tasks(), package.c_str());
        EXPECT_TRUE(Ended(package.c_str())) << (row ? Utf8(row->state.GetString()) : "");
        EXPECT_EQ(0, g_bInstallBusy) << "no row holds the queue";
        const size_t installCalls = InstallCallsOf(*s_phone, step.file);
        EXPECT_TRUE(installCalls >= step.fewestInstallCalls && installCalls <= step.mostInstallCalls)
            << installCalls << " install calls; the row reads " << StateOf(package)
            << "; the phone saw:" << LogSince(*s_phone, logged);

        const std::wstring lastPackage = qel_test::Wide(PackageOf(last));
        ASSERT_TRUE(AddDownloaded(taskId++, work / qel_test::Wide(last), lastPackage.c_str()));
        s_phone->Set("faults", "[]");
        ASSERT_TRUE(PlugIn());
        const std::wstring behindPackage = qel_test::Wide(PackageOf(behind));
        ASSERT_TRUE(PumpUntil([&] {
            return RowOf(Finished(), lastPackage.c_str()) && Ended(behindPackage.c_str()) && InstallWorkerTaskId() == 0;
        })) << "the queue went on: " << StateOf(behindPackage) << ", " << StateOf(lastPackage)
            << "; the phone saw:" << LogSince(*s_phone, logged);
        EXPECT_TRUE(Has(InstalledPackages(*s_phone), PackageOf(last)));
    }
    EXPECT_FALSE(s_twoAtOnce);
}

}  // namespace
