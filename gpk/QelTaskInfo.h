// The row record of every list of the main program, and the layout of the
// progress record the package library posts to the main window. Both sides
// build it from this one declaration with the class library's text type.
#pragma once

#include <cstddef>

#include "CString.h"

struct _tagTaskInfo {
    int taskId = 0;
    int engineTask = 0;
    CString name;
    CString type;
    CString sizeText;
    int size = 0;
    CString iconPath;
    CString iconUrl;
    CString state;
    CString stateDetail;
    CString date;
    CString packageName;
    CString versionName;
    int versionCode = 0;
    CString url;
    CString filePath;
    CString downloadCommand;
    int percent = 0;  // negative: no percentage shown
    int selected = 0;
    int downloading = 0;
    CString isGame;
    CString dataPaths;
    CString installTimeText;
    double installTime = 0.0;
    int sortSize = 0;
};

#if !defined(_WIN64)
// The 32-bit layout is fixed: the main window reads records of the library.
static_assert(sizeof(_tagTaskInfo) == 112, "32-bit task record layout");
static_assert(offsetof(_tagTaskInfo, engineTask) == 4, "task record layout");
static_assert(offsetof(_tagTaskInfo, name) == 8, "task record layout");
static_assert(offsetof(_tagTaskInfo, size) == 20, "task record layout");
static_assert(offsetof(_tagTaskInfo, state) == 32, "task record layout");
static_assert(offsetof(_tagTaskInfo, stateDetail) == 36, "task record layout");
static_assert(offsetof(_tagTaskInfo, versionCode) == 52, "task record layout");
static_assert(offsetof(_tagTaskInfo, percent) == 68, "task record layout");
static_assert(offsetof(_tagTaskInfo, selected) == 72, "task record layout");
static_assert(offsetof(_tagTaskInfo, isGame) == 80, "task record layout");
static_assert(offsetof(_tagTaskInfo, installTimeText) == 88, "task record layout");
static_assert(offsetof(_tagTaskInfo, installTime) == 96, "task record layout");
static_assert(offsetof(_tagTaskInfo, sortSize) == 104, "task record layout");
#endif
