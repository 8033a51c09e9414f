// Resource ids of the pages concern's dialogs (the settings and home panel
// templates are named in resource.h).
#pragma once

#define IDD_ABOUTBOX 100
#define IDD_LOGIN 143
#define IDD_FEEDBACK 145

// Login and feedback dialogs.
#define IDC_LOGIN_BROWSER 1076
#define IDC_FEEDBACK_BROWSER 1084

// About box.
#define IDC_ABOUT_SITE 1029
#define IDC_ABOUT_CLOSE 1030

// Settings dialog.
#define IDC_SET_RESET 1029
#define IDC_SET_BROWSE 1030
#define IDC_SET_CLOSE 1031
#define IDC_SET_PATH_ONE 1032
#define IDC_SET_PATH_TWO 1033
#define IDC_SET_ASSOCIATE 1034
#define IDC_SET_ALWAYS 1035
#define IDC_SET_FOLDER 1036
#define IDC_SET_AUTO_ON 1047
#define IDC_SET_AUTO_OFF 1048

// Home panel.
#define IDC_HOME_BIG_GAMES 1029
#define IDC_HOME_BACKUP 1030
#define IDC_HOME_MEMORY 1059
#define IDC_HOME_STORAGE1 1060
#define IDC_HOME_RESTORE 1061
#define IDC_HOME_BRAND 1064
#define IDC_HOME_STORAGE2 1079
#define IDC_HOME_GOOGLE 1082
#define IDC_HOME_ROOT 1083
