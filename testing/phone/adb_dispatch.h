// The adb double's answer to one command line: what it prints, how it
// paces the printing, its exit code, and the change to the phone's state.
#pragma once

#include "phone_state.h"

#include <string>
#include <vector>

namespace qel_phone {

struct AdbChunk {
    bool toStderr;
    std::string text;
};

struct AdbReply {
    std::vector<AdbChunk> chunks;  // printed in order
    int exitCode = 0;              // never 259, which a reader takes for a running process
    int silentMs = 0;              // pause before the first chunk
    int paceMs = 0;                // pause between chunks
    bool waitForDevice = false;    // print nothing more until the phone is ready,
    int serverGeneration = 0;      // or until the daemon of this generation is killed

    void Out(const std::string& text) { chunks.push_back({false, text}); }
    void Err(const std::string& text) { chunks.push_back({true, text}); }
};

// Answers the arguments after the program (global options such as
// "-s serial", the command and its arguments) on the state, which it
// changes in place; files pushed, removed or listed are those of the store.
AdbReply AnswerAdb(const std::vector<std::string>& args, Json::Value& state, const PhoneStore& store);

// adb's error for a command that needs the phone (CR LF ended), empty when
// the phone is reachable; serialFilter is the "-s" serial or empty.
std::string DeviceError(const Json::Value& state, const std::string& serialFilter);

}  // namespace qel_phone
