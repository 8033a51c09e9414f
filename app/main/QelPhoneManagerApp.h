// The application object: prepares the process-wide facilities, keeps one
// running instance by the main window's title and runs the main dialog.
#pragma once

#include "classlib.h"

class CQelPhoneManagerApp : public CWinApp {
public:
    // FALSE after the main dialog has ended or when a plain second start
    // gives up; TRUE after a hand-over (no main window: the process ends).
    BOOL InitInstance() override;
    int ExitInstance() override;
};
