/*
 * Supplies the comparison behind the installed-apps sort and builds the uninstall dialog's texts.
 * SortInstalledApps hands AppComesBefore to std::sort, so each case must stay a strict comparison:
 * equal keys give false both ways, and the order among them is unspecified.
 */
#include "apps/app_list_order.h"

#include <algorithm>
#include <cwchar>

bool AppComesBefore(AppSortOrder order, const _tagTaskInfo& a, const _tagTaskInfo& b) {
    switch (order) {
    case AppSortOrder::Name: return wcscmp(a.name.GetString(), b.name.GetString()) < 0;
    case AppSortOrder::Size: return a.sortSize > b.sortSize;
    case AppSortOrder::InstallTime: return a.installTime > b.installTime;
    // Descending, so apps with a data package come before those whose dataPaths is empty.
    case AppSortOrder::Type: return wcscmp(a.dataPaths.GetString(), b.dataPaths.GetString()) > 0;
    }
    return false;
}

void SortInstalledApps(std::vector<_tagTaskInfo>& apps, AppSortOrder order) {
    std::sort(apps.begin(), apps.end(),
              [order](const _tagTaskInfo& a, const _tagTaskInfo& b) { return AppComesBefore(order, a, b); });
}

CString UninstallQuestion(bool single, const CString& appName, int selectedCount) {
    if (single) return CString(L"确定要卸载“") + appName + L"”?";
    CString text;
    text.Format(L"确定要卸载所选的%d个应用?", selectedCount);
    return text;
}

CString UninstallDataNoteText() { return L"注：卸载时将删除数据包文件"; }
