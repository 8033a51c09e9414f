#include "device/adb_outcomes.h"

#include "core/message_table.h"

namespace qel_gpk {
namespace {

struct FailureText {
    const char* text;
    int errorClass;
    int lastError;
};

// Tested in this order; the first text found decides.
const FailureText kFailureTexts[] = {
    {"protocol failure", kAdbProtocolFailure, 5},
    {"device not found", kAdbDeviceNotFound, 1001},
    {"No space left on device", kAdbNoSpace, 20},
    {"error: more than one device and emulator", kAdbSeveralDevices, 1005},
    {"failed to copy", kAdbCopyFailed, 6},
};

bool Holds(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

std::string Trimmed(const std::string& line) {
    const char* blanks = " \t\r";
    const size_t first = line.find_first_not_of(blanks);
    if (first == std::string::npos) return std::string();
    return line.substr(first, line.find_last_not_of(blanks) - first + 1);
}

// True when some line of the output, trimmed, passes the test.
template <typename Test>
bool AnyLine(const std::string& output, Test test) {
    size_t start = 0;
    while (start <= output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        if (test(Trimmed(output.substr(start, end - start)))) return true;
        start = end + 1;
    }
    return false;
}

// True when a line of the output, blanks and line ends aside, is exactly
// word: adb's own result line, as opposed to a file name that contains it.
bool HasResultLine(const std::string& output, const char* word) {
    return AnyLine(output, [word](const std::string& line) { return line == word; });
}

}  // namespace

int ClassifyAdbOutput(const std::string& text, bool timedOut, int& lastError) {
    if (timedOut) return kAdbTimedOut;
    if (text.empty()) return kAdbOk;
    for (const FailureText& failure : kFailureTexts) {
        if (Holds(text, failure.text)) {
            lastError = failure.lastError;
            return failure.errorClass;
        }
    }
    return kAdbOk;
}

void AdbErrorText(int errorClass, std::wstring& text, int started) {
    if (!started) {
        text = Message(kMsgAdbNotRun);
        return;
    }
    switch (errorClass) {
        case kAdbProtocolFailure: text = Message(kMsgDisconnected); break;
        case kAdbDeviceNotFound: text = Message(kMsgNotConnected); break;
        case kAdbCopyFailed: text = Message(kMsgCopyFailed); break;
        case kAdbTimedOut: text = Message(kMsgTimedOut); break;
        case kAdbNoSpace: text = Message(kMsgNoSpaceLeft); break;
        default: break;
    }
}

std::wstring InstallOutputText(const std::string& output, int& success, int& lastError) {
    success = 0;
    // Failures first: an install that failed still echoes the package's
    // path, and that path may well contain the word of success.
    for (int row = kMsgAlreadyExists; InstallFailureKey(row); ++row) {
        if (Holds(output, ("Failure [" + std::string(InstallFailureKey(row)) + "]").c_str())) {
            return Message(row);
        }
    }
    if (Holds(output, "INSTALL_PARSE_FAILED_CERTIFICATE_ENCODING")) {
        lastError = 33;
        return Message(kMsgCertificateInvalid);
    }
    if (HasResultLine(output, "Success") || HasResultLine(output, "INSTALL_SUCCEEDED")) {
        success = 1;
        return Message(kMsgInstallSuccess);
    }
    lastError = 3;
    return Message(kMsgInstallUnknownFailure);
}

std::wstring UninstallOutputText(const std::string& output) {
    if (HasResultLine(output, "Success")) return Message(kMsgUninstallSuccess);
    if (AnyLine(output, [](const std::string& line) { return line.rfind("Failure", 0) == 0; })) {
        return Message(kMsgUninstallFailed);
    }
    return Message(kMsgUninstallError);
}

}  // namespace qel_gpk
