// Where downloads go: qelSet.ini's [download] savepath in the program
// folder, or the program folder's "QelDownload\game\" (made when missing).
#pragma once

#include <string>

// With one trailing backslash; empty when the default folder cannot be made.
std::wstring DownloadFolder();
