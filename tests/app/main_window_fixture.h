// The program's main window opened inside a test, as the program opens it.
#pragma once

#include "QelPhoneManagerDlg.h"

// Starts what the application object starts (pages on a closed local port),
// then creates and shows the main window and handles its first messages;
// null when it cannot be created. Without the delayed start no timer runs
// and no phone is looked for: the test plays the phone's connection itself.
CQelPhoneManagerDlg* OpenMainWindow(bool delayedStart = true);
void CloseMainWindow(CQelPhoneManagerDlg* dialog);
// Handles the pending messages of this thread a few rounds over.
void PumpMessages();
