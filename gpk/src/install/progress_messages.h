// Progress to the main window: each post carries a new record or text that
// the library keeps, unchanged, until it is unloaded, so the window may read
// it whenever it gets to the message.
#pragma once

#include <windows.h>

#include <string>

namespace qel_gpk {

// The window titled "Tobrelin游戏助手", or null.
HWND FindMainWindow();

int InstallTaskId();
int PushTaskId();
void SetPushTaskIdValue(int id);

// UM_INSTALL_PROGRESS with the install task id, the status and percent -1.
void PostInstallProgress(HWND window, const wchar_t* status);

// UM_COPY_PROGRESS with a "status|percent|task id" text in code page 936.
void PostCopyProgress(HWND window, const std::string& text);

// UM_GPK_INSTALL_STAGE with "startCopyDataFile" or "installRunning".
void PostInstallStage(HWND window, const char* stage);

}  // namespace qel_gpk
