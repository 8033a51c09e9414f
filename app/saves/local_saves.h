// The local saves of the apps tab: listing runs on a thread of its own.
#pragma once

#include "QelTaskInfo.h"

#include <windows.h>

// Listings whose thread has not ended yet.
int LocalSaveListingsRunning();

// Sets a save row's skin items (icon, name, size, version, date); the
// local and the network list draw their rows alike.
void DrawSaveListRow(HWND list, int row, const _tagTaskInfo& record);
