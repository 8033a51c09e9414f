// The main menu's settings, feedback and about commands.
#include "QelPhoneManagerDlg.h"

#include "AboutDialog.h"
#include "QaDlg.h"
#include "SetDlg.h"

void CQelPhoneManagerDlg::OnSystemSettings() {
    CSetDlg settings;
    settings.DoModal();
}

void CQelPhoneManagerDlg::OnFeedback() {
    CQaDlg feedback;
    feedback.DoModal();
}

void CQelPhoneManagerDlg::OnAbout() {
    CAboutDialog about;
    about.DoModal();
}
