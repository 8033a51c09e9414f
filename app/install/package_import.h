// The package import's side that the scheduler, the task pane and tests
// see. A package another program asked for stays in "等待安装" until the
// user starts it: only the program's own second start is trusted.
#pragma once

#include <windows.h>

// Import threads started and not yet ended.
int ImportThreadsRunning();

// Whether the row came from a sender that is not this program's own second
// start and waits for the user's start; the user-interface thread only.
bool AwaitsImportConfirmation(int taskId);
// The user started the row: it follows the queue like any other from now.
void ConfirmImportedRow(int taskId);

// Whether the WM_COPYDATA sender window belongs to another process running
// this very program file (a second start hands over that way).
bool SentByOwnSecondStart(HWND sender);
