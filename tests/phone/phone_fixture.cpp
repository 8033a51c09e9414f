/*
 * Gives a test its own phone state folder and reads back the log kept there. The constructor fills
 * the store and then puts the folder's path in the process environment, which child processes
 * inherit, so a PhoneFolder must exist before RunTool starts a program that needs it. The
 * destructor removes the variable again.
 */
#include "phone_fixture.h"

#include "child_process.h"
#include "phone_control.h"
#include "phone_files.h"
#include "phone_text.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// A bound, not a pause: a loaded machine can take seconds to start a Windows process.
const DWORD kToolTimeoutMs = 60000;
const DWORD kLogWaitMs = 20000;

}  // namespace

// dir_ is declared before store_, so the folder's path is ready when store_ takes it.
PhoneFolder::PhoneFolder() : store_(dir_.Path()) {
    EXPECT_TRUE(store_.Init());
    SetEnvironmentVariableW(qel_phone::FromUtf8(qel_phone::kPhoneDirVariable).c_str(), dir_.Path().c_str());
}

PhoneFolder::~PhoneFolder() {
    SetEnvironmentVariableW(qel_phone::FromUtf8(qel_phone::kPhoneDirVariable).c_str(), nullptr);
}

void PhoneFolder::Set(const std::string& pointer, const std::string& json) const {
    EXPECT_TRUE(store_.Update([&](Json::Value& state) {
        EXPECT_TRUE(qel_phone::SetByPointer(state, pointer, qel_phone::ParseValueText(json))) << pointer;
    }));
}

std::vector<std::string> PhoneFolder::LogLines() const {
    std::string text;
    qel_phone::ReadWholeFile(store_.LogPath(), text);
    std::vector<std::string> lines;
    std::stringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool PhoneFolder::WaitForLog(const std::string& text) const {
    // Opened before the first read, so a line written between a read and the wait still signals
    // the handle.
    HANDLE change = FindFirstChangeNotificationW(dir_.Path().c_str(), FALSE,
                                                 FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE);
    const DWORD start = GetTickCount();
    bool found = false;
    for (;;) {
        for (const std::string& line : LogLines()) found = found || line.find(text) != std::string::npos;
        // The unsigned difference stays right when the tick count wraps, and the check below keeps
        // the remaining wait from going under zero.
        DWORD waited = GetTickCount() - start;
        if (found || change == INVALID_HANDLE_VALUE || waited >= kLogWaitMs) break;
        WaitForSingleObject(change, kLogWaitMs - waited);
        FindNextChangeNotification(change);
    }
    if (change != INVALID_HANDLE_VALUE) FindCloseChangeNotification(change);
    return found;
}

qel_phone::Captured RunTool(const std::wstring& program, const std::wstring& arguments, bool quoted) {
    const std::wstring path = qel_test::BesideTest(program);
    // Arguments are joined on directly, so they must bring their own leading space, as in L"
    // plug".
    return qel_phone::RunCaptured((quoted ? L"\"" + path + L"\"" : path) + arguments, kToolTimeoutMs);
}
