/*
 * Builds a waiting row from what the reading left in `record`, taking a new task id even for the
 * same file.
 */
#include "tasks/package_task_row.h"

_tagTaskInfo WaitingPackageRow(const appInfostr& record, const wchar_t* type, const std::wstring& filePath) {
    _tagTaskInfo row;
    row.taskId = NextTaskId();
    row.filePath = filePath.c_str();
    row.name = record.displayName;
    row.type = type;
    row.packageName = record.packageName;
    row.versionName = record.versionText;
    row.iconPath = record.icon;
    row.state = L"等待安装";
    return row;
}
