// What the Google-services installer shows and sends, apart from its windows:
// the download's state words and progress text, the causes of the agent's
// result codes, and the phone path of the pushed package.
#pragma once

#include <string>

// done × 100 / total, truncated; -1 while the total is unknown.
int GsDownloadPercent(unsigned long long done, unsigned long long total);
// "正在下载谷歌服务包...  <done>/<total>  (<percent>%)".
std::wstring GsDownloadStateText(const std::wstring& doneText, const std::wstring& totalText, int percent);
// The cause shown beside a failed install or removal, by the agent's result.
const wchar_t* GsFailureCause(int agentResult);
// The package path the agent installs from: the phone folder, the local
// file's title and ".zip", without a leading slash, in code page 936.
std::string GsPushedPackagePath(const std::wstring& localPath);
// The adb push of the local package into the phone folder.
std::wstring GsPushCommand(const std::wstring& adbPath, const std::wstring& localPath);
