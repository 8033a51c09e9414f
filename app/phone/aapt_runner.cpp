/*
 * Runs the aapt tool as a hidden child process and returns its output, decoded from UTF-8.
 */
#include "aapt_runner.h"

#include "adb_texts.h"
#include "child_output.h"
#include "phone_services.h"

using namespace qel_phone_link;

namespace {

const int kAaptIdleMs = 3000;

}  // namespace

std::wstring RunAaptCommand(const std::wstring& commandLine) {
    const ChildOutput child = RunHiddenChild(QuoteProgramPath(commandLine), kAaptIdleMs, true,
                                             [](HANDLE process) { TerminateProcess(process, 1); });
    // An empty result can mean that the child did not start or that it printed nothing.
    return child.started ? Utf8ToWide(child.out) : std::wstring();
}

std::wstring AaptBadgingOutput(const std::wstring& apkPath) {
    // The quotes keep an apk path with spaces together as one argument.
    return RunAaptCommand(AppDir() + L"\\drv\\aapt.exe d badging \"" + apkPath + L"\"");
}
