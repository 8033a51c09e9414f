// The main window's handlers of the task pane's messages and buttons.
#include <cwchar>
#include <string>
#include <vector>

#include "helper/CommonHelper.h"
#include "install/install_worker.h"
#include "main/QelPhoneManagerDlg.h"
#include "tasks/QelListDlg.h"

namespace {

// Matches by part of the text, so a state with more around the word, such as "正在解压 40%", counts as
// busy too.
bool IsBusy(const CString& state) {
    for (const wchar_t* word : {L"正在检测", L"正在安装", L"正在解压", L"正在复制"})
        if (state.Find(word) >= 0) return true;
    return false;
}

}  // namespace

// Takes over the posted record and releases it on every path where it is not null. The rows change
// only when lParam is at least 100 and the state is not empty.
LRESULT CQelPhoneManagerDlg::OnInstallProgress(WPARAM wParam, LPARAM lParam) {
    const auto* record = reinterpret_cast<const _tagTaskInfo*>(wParam);
    if (!record) return 0;
    if (lParam >= 100 && !record->state.IsEmpty())
        m_listDlg->ChangeTaskRows(record->taskId, [record](_tagTaskInfo& item) {
            item.state = record->state;
            item.stateDetail = record->stateDetail;
            item.percent = record->percent;
        });
    ReleasePostedInstallState(record);
    return 0;
}

// Reads "state|percent|id": "copy|40|105" sets the rows of task 105 to state "copy" and 40
// percent. Texts shorter than 2 or longer than 50 bytes are ignored.
LRESULT CQelPhoneManagerDlg::OnCopyProgress(WPARAM, LPARAM lParam) {
    const char* text = reinterpret_cast<const char*>(lParam);
    const size_t length = text ? strlen(text) : 0;
    if (length < 2 || length > 50 || !strchr(text, '|')) return 0;
    std::vector<std::string> pieces;
    std::string piece;
    for (const char* p = text;; ++p) {
        // The end of the text counts as a separator, so the last piece is kept too. Empty pieces
        // are dropped, so "copy||105" yields two and is refused below.
        if (*p == '|' || !*p) {
            if (!piece.empty()) pieces.push_back(piece);
            piece.clear();
            if (!*p) break;
        } else {
            piece += *p;
        }
    }
    if (pieces.size() < 3) return 0;
    CCommonHelper helper;
    const CString status = helper.AnsiToWide(pieces[0].c_str()).c_str();
    int percent = atoi(pieces[1].c_str());
    if (percent > 100) percent = 100;
    const int taskId = atoi(pieces[2].c_str());
    // atoi returns 0 for text that is no number, so such an id is refused here with all others up
    // to 99.
    if (taskId <= 99 || status.IsEmpty()) return 0;
    m_listDlg->ChangeTaskRows(taskId, [&](_tagTaskInfo& item) {
        item.state = status;
        item.percent = percent;
    });
    return 0;
}

LRESULT CQelPhoneManagerDlg::OnRemoveTask(WPARAM wParam, LPARAM) {
    const auto* record = reinterpret_cast<const _tagTaskInfo*>(wParam);
    if (!record) return 0;
    const int row = m_listDlg->TaskRowOf(record->taskId);
    // The row may be gone by now; then the record is just released.
    if (row >= 0) {
        // The worker wrote these on its own copy of the row; the finished
        // list shows them.
        auto* item = reinterpret_cast<_tagTaskInfo*>(m_listDlg->m_listDownload.GetItemData(row));
        item->type = record->type;
        item->sizeText = record->sizeText;
        item->size = record->size;
        item->state = record->state;
        item->date = record->date;
        item->versionCode = record->versionCode;
        g_bDeleteDownloadedFile = 0;
        m_listDlg->RemoveTaskRow(row);
    }
    ReleasePostedInstallState(record);
    return 0;
}

LRESULT CQelPhoneManagerDlg::OnTaskCountChanged(WPARAM, LPARAM) {
    const int count = m_listDlg->m_listDownload.GetItemCount();
    wchar_t text[32] = L"任务管理";
    if (count) swprintf(text, 32, L"%d 个任务", count);
    bool busy = false;
    for (int row = 0; row < count; ++row) {
        auto* item = reinterpret_cast<const _tagTaskInfo*>(m_listDlg->m_listDownload.GetItemData(row));
        busy = busy || (item && IsBusy(item->state));
    }
    for (int id : {IDC_BTN_TASK, IDC_BTN_TASK_DOWN})
        if (CWnd* button = GetDlgItem(id)) button->SetWindowText(text);
    // The two buttons carry the same text and take turns: IDC_BTN_TASK_DOWN shows while a row is
    // busy, IDC_BTN_TASK otherwise.
    if (CWnd* button = GetDlgItem(IDC_BTN_TASK)) button->ShowWindow(busy ? SW_HIDE : SW_SHOW);
    if (CWnd* button = GetDlgItem(IDC_BTN_TASK_DOWN)) button->ShowWindow(busy ? SW_SHOW : SW_HIDE);
    m_listDlg->StartTaskFileWriter();
    return 0;
}

LRESULT CQelPhoneManagerDlg::OnTaskPaneRefresh(WPARAM, LPARAM) {
    m_listDlg->UpdateInstallBusy();
    return 1;
}

void CQelPhoneManagerDlg::OnTaskButton() {
    if (m_listDlg->IsWindowVisible()) {
        m_listDlg->ShowWindow(SW_HIDE);
    } else {
        DockTaskPane();
        m_listDlg->ShowWindow(SW_SHOW);
        m_listDlg->SendMessage(WM_EXITSIZEMOVE, 0, 0);
    }
    // Both buttons are disabled after showing and hiding alike, so a further click has no effect
    // until they are enabled again.
    for (int id : {IDC_BTN_TASK, IDC_BTN_TASK_DOWN})
        if (CWnd* button = GetDlgItem(id)) button->EnableWindow(FALSE);
}
