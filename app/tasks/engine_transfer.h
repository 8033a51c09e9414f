// The main program's use of the download engine: one transfer into a
// folder under a name, and what the engine reports of it.
#pragma once

#include <string>

#include "download_engine.h"

// Continues the transfer whose partial data the engine keeps for the
// target, else starts a new one. 0 with id set, or the engine's error.
int CreateTransfer(const std::string& url, const std::string& folder, const std::string& name, int& id);

// The word a task row shows for the engine's state; nullptr for a state
// that has none.
const wchar_t* EngineStateWord(int engineState);

// The file name the engine reports, bounded by its field (ANSI).
std::string ReportedName(const DownloadEngineTaskInfo& info);
