// Members of the main window that the pages concern has not supplied yet;
// each does nothing. Its owner removes an entry when it defines it for real.
#include "QelPhoneManagerDlg.h"

// Runs the Google-services dialog of the phone concern once it exists.
LRESULT CQelPhoneManagerDlg::OnShowGoogleServices(WPARAM, LPARAM) { return 0; }
