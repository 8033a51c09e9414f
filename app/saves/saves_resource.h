// Templates and controls of the game saves concern's dialogs.
#pragma once

#define IDD_GSV_LIST 139

// The save list (139) and the backup chooser (141).
#define IDC_GSV_LIST 1019
#define IDC_GSV_BACKUP 1029
#define IDC_GSV_VIEW_SAVES 1030
#define IDC_GSV_LOADING 1058
#define IDC_GSV_PROGRESS 1062
#define IDC_GSV_FINISH 1063
#define IDC_BACKUP_LOCAL 1029
#define IDC_BACKUP_NET 1030
