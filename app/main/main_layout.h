// The main window's fixed layout: every control's skin kind, skin item and
// rectangle, in the order the window skins them.
#pragma once

#include <windows.h>

struct MainControlPlace {
    int id;
    int kind;            // dsSkinWindow kind
    const wchar_t* item; // skin item
    int x, y, width, height;
};

extern const MainControlPlace kMainControls[];
extern const int kMainControlCount;

// Controls hidden, and disabled, once the layout is set.
extern const int kHiddenAtStart[];
extern const int kHiddenAtStartCount;
extern const int kDisabledAtStart[];
extern const int kDisabledAtStartCount;

// Places of the child windows and the browsers.
inline constexpr RECT kHomePanelPlace{0, 50, 400, 575};      // x, y, width, height
inline constexpr RECT kHomeBrowserPlace{385, 50, 655, 575};  // x, y, width, height
inline constexpr int kListColumnWidth = 920;
// The docked task pane, relative to the main window's client origin.
inline constexpr RECT kTaskPaneDock{542, 50, 478, 576};      // x, y, width, height
