// The main window's fixed layout: every control's skin kind, skin item and
// rectangle, in the order the window skins them.
#pragma once

#include <windows.h>

#include <cstddef>

// A control skinned by its item name at a fixed place; every dialog lists
// its own in a table of these.
struct SkinnedControlPlace {
    int id;
    int kind;            // dsSkinWindow kind
    const wchar_t* item; // skin item
    int x, y, width, height;
};

// Skins each control of a dialog's table and moves it to its place.
void SkinAndPlaceControls(HWND dialog, const SkinnedControlPlace* controls, size_t count);
template <size_t N>
void SkinAndPlaceControls(HWND dialog, const SkinnedControlPlace (&controls)[N]) {
    SkinAndPlaceControls(dialog, controls, N);
}

extern const SkinnedControlPlace kMainControls[];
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
