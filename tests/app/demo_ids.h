// Templates of the test dialogs.
#pragma once

#define IDD_TASK_PANE 130
#define IDD_BROWSER 143
#define IDD_KEYS 200
