// Window messages of the main program. All go to the main window unless a
// comment names another window; WM_USER is 0x400.
#pragma once

#include <windows.h>

// UM_INSTALL_PROGRESS (0x469) and UM_COPY_PROGRESS (0x46C) come with the
// package library, which posts them.
#include "QelGpk.h"

enum : UINT {
    UM_AGENT_REQUEST = 0x452,         // wParam: JSON event line owned by the sender
    UM_SHOW_GOOGLE_SERVICES = 0x453,  // opens the Google-services installer
    UM_SHOW_LOGIN = 0x454,            // opens the login dialog
    UM_SHOW_SHARE_SAVE = 0x455,       // opens the network-save share dialog
    UM_NETSAVE_ICON = 0x456,          // wParam icon path, lParam row id
    UM_SHOW_GAME_PAGE = 0x457,        // lParam 1 big-games page, 0 brand page
    UM_PUSH_SAVE_REQUEST = 0x458,     // wParam: event line
    UM_BACKUP_SELECTED = 0x459,       // starts the backup thread
    UM_BACKUP_RESULT = 0x45A,         // lParam: agent result code
    UM_GSV_ICON = 0x45B,              // no action
    UM_SHOW_BACKUP_LIST = 0x45C,      // opens the local save list
    UM_TASKS_CHANGED = 0x45D,
    UM_DICT_DOWNLOAD = 0x45E,
    UM_DICT_LOADED = 0x45F,
    UM_UNINSTALL_DONE = 0x460,        // wParam: package text of the app's row
    UM_APP_ROW_CHANGED = 0x461,       // lParam: index into the installed-apps list
    UM_APP_LIST_READY = 0x462,
    UM_SETTINGS_CHANGED = 0x463,
    UM_DELAYED_START = 0x464,
    UM_SHOW_STORE = 0x465,
    UM_TASK_ICON_READY = 0x466,       // wParam icon path, lParam task id
    UM_DOWNLOAD_PROGRESS = 0x467,     // wParam the thread's _tagTaskInfo, lParam task id; not freed
    UM_TASK_COUNTS = 0x468,
    UM_REMOVE_TASK = 0x46A,           // wParam row record, lParam task id
    UM_ADD_DOWNLOAD = 0x46B,          // wParam: download command
    UM_DEVICE_EVENT = 0x46D,          // lParam: a new UsbDeviceRecord; the handler deletes it
    UM_DEVICE_PROPS = 0x46E,
    UM_DEVICE_CONNECTED = 0x46F,
    UM_DEVICE_DISCONNECTED = 0x470,
    UM_UPDATE_PROGRESS = 0x4C8,       // to the self-update dialog
    UM_UPDATE_START = 0x4C9,          // to the self-update dialog
    UM_GSVLIST_START = 0x52C,         // the local save dialog to itself
    UM_BACKUP_ITEM_DONE = 0x52D,      // to the window titled "Tobrelin备份列表"; lParam result code
    UM_BACKUP_ALL_DONE = 0x52E,       // likewise
    UM_GSVLISTNET_START = 0x536,      // the network save dialog to itself
    UM_LOGIN_NAVIGATE = 0x540,        // the login dialog to itself
    UM_FEEDBACK_NAVIGATE = 0x54A,     // the feedback dialog to itself
    UM_GS_START = 0x554,              // the Google-services dialog; wParam its status record
    UM_GS_DOWNLOAD_PROGRESS = 0x555,  // likewise
    UM_SKIN_ITEM_CLICK = 3007,        // the skin kit: wParam row, lParam item name owned by the kit
};

// The title by which every other component finds the main window.
inline constexpr const wchar_t* kMainWindowTitle = L"Tobrelin游戏助手";
