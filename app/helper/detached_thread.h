// A worker thread nobody waits for.
#pragma once

// Starts proc(argument); false when no thread could be made, the argument
// then still the caller's.
bool StartDetachedThread(unsigned(__stdcall* proc)(void*), void* argument);
