// A fresh simulated phone in a temporary folder, named to every program the
// test starts through QEL_PHONE_DIR.
#pragma once

#include "phone_state.h"
#include "process_capture.h"
#include "test_files.h"

#include <string>
#include <vector>

class PhoneFolder {
public:
    PhoneFolder();
    ~PhoneFolder();

    const qel_phone::PhoneStore& Store() const { return store_; }
    const std::wstring& Path() const { return dir_.Path(); }
    // Sets one value of the state by its pointer (see phone_control.h).
    void Set(const std::string& pointer, const std::string& json) const;
    Json::Value State() const { return store_.Load(); }
    std::vector<std::string> LogLines() const;
    // Waits, on the folder's change notices, until a log line holds text.
    bool WaitForLog(const std::string& text) const;

private:
    qel_test::TempDir dir_;
    qel_phone::PhoneStore store_;
};

// Runs a tool of the build folder hidden, with arguments as one text.
qel_phone::Captured RunTool(const std::wstring& program, const std::wstring& arguments, bool quoted = true);
