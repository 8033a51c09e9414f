// The lock under which a download or icon thread changes the fields of its
// task record that the user-interface thread copies into the row.
#pragma once

#include <windows.h>

class TaskRecordLock {
public:
    TaskRecordLock();
    ~TaskRecordLock();
    TaskRecordLock(const TaskRecordLock&) = delete;
    TaskRecordLock& operator=(const TaskRecordLock&) = delete;
};
