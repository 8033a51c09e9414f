// Members of the main window and thread procedures that the phone
// connection concern has not supplied yet; each does nothing. Its owner
// removes an entry when it defines it for real.
#include "QelPhoneManagerDlg.h"

unsigned __stdcall GsInfoThreadProc(void*) { return 0; }
unsigned __stdcall GsDownloadThreadProc(void*) { return 0; }
unsigned __stdcall GsInstallThreadProc(void*) { return 0; }
unsigned __stdcall GsUninstallThreadProc(void*) { return 0; }
