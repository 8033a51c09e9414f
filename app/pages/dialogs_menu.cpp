// The main menu's settings, feedback and about commands.
#include "main/QelPhoneManagerDlg.h"

#include "pages/AboutDialog.h"
#include "pages/QaDlg.h"
#include "pages/SetDlg.h"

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
