// Messages from library threads to host windows. A host thread may be
// waiting for these threads (releasing a manager), so they never block on
// it without end: a message not handled within the bound is abandoned and
// its record left allocated, since the host may still read it later.
#pragma once

#include <windows.h>

namespace qel_net {

const UINT kHostAnswerBoundMs = 5000;

// True when the window handled the message within the bound.
bool SendToHost(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace qel_net
