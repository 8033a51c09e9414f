// The Google-services installer's templates and controls (IDD_GOOGLE_SERVICES
// is in resource.h).
#pragma once

#define IDD_GS_UNINSTALL 148

#define IDC_GS_INSTALL_MIN 1029
#define IDC_GS_INSTALL_MAX 1030
#define IDC_GS_PROGRESS 1085
#define IDC_GS_CANCEL 1086
#define IDC_GS_REINSTALL 1087
#define IDC_GS_OK 1088
#define IDC_GS_UNINSTALL_MIN 1089
#define IDC_GS_UNINSTALL_MAX 1090
#define IDC_GS_REUNINSTALL 1091
