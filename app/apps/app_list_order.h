// The four orders of the installed-apps list and the texts of the uninstall
// confirmation. Pure, so each order and text is checked without a window.
#pragma once

#include "QelTaskInfo.h"

#include <vector>

enum class AppSortOrder { Name, Size, InstallTime, Type };

// True when a comes before b in the order.
bool AppComesBefore(AppSortOrder order, const _tagTaskInfo& a, const _tagTaskInfo& b);
void SortInstalledApps(std::vector<_tagTaskInfo>& apps, AppSortOrder order);

// The question of the uninstall dialog: about one app by name, or about
// the ticked apps by count.
CString UninstallQuestion(bool single, const CString& appName, int selectedCount);
// The note shown when an app to uninstall owns a data package.
CString UninstallDataNoteText();
