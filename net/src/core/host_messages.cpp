/*
 * Sends with a time limit, giving false for a dead window or a timeout and dropping the window's
 * answer.
 */
#include "core/host_messages.h"

namespace qel_net {

bool SendToHost(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!window || !IsWindow(window)) return false;
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, kHostAnswerBoundMs, &result) != 0;
}

}  // namespace qel_net
