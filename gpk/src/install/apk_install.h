// Installing one APK file through adb, with the fall-backs the phone's
// answers call for, and the uninstall that may come first.
#pragma once

#include <string>

#include "QelGpk.h"

namespace qel_gpk {

// Hands a status or result text to the request's message call-back.
void Notify(const QelInstallCallBack* request, const std::wstring& text);

// " install -r " with the quoted path; output and class are cleared first.
// Nonzero when adb was started.
int AdbInstallPlain(const std::wstring& apkPath, std::string& output, int& errorClass);

// The result of an adb install run: its error text when adb itself failed,
// else the text of the install output, with the module's last error set.
int InstallResult(int started, int errorClass, const std::string& output, std::wstring& message);

// 1 when adb reported success. The card flag adds "-s" on SDK level 8 and
// later; the message receives the outcome's text. unanswered, when given,
// tells whether no phone answered the install: adb did not run, found no
// phone or lost it, ran out of time or ended without a word (the phone
// went, or the program ended adb). A try at the other location would then
// only start the same package again on a phone that is gone.
int InstallApkToLocation(const std::wstring& apkPath, int card, int sdkLevel, std::wstring& message,
                         bool* unanswered = nullptr);

// unanswered as above, for the install that follows the uninstall; false
// when the uninstall failed and no install was started.
int UninstallThenInstall(std::wstring& message, const std::wstring& packageName, const std::wstring& apkPath,
                         int card, int sdkLevel, bool* unanswered = nullptr);

}  // namespace qel_gpk
