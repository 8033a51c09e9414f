// The skin kit dskinliteu.dll: draws the program's windows from the skin
// package "skin" beside the program. Windows are skinned once by a kind and
// an element name; the draw items inside them are then shown, hidden and
// filled by number or name, for a dialog or for one row of a skinned list.
// A click on a named item of a list row is sent to the list's parent as
// DS_ITEM_CLICK with wParam = row and lParam = the item name (owned by the
// kit, valid during the message).
#pragma once

#include <windows.h>

#ifdef DSKINLITE_EXPORTS
#define DSKIN_API __declspec(dllexport)
#else
#define DSKIN_API __declspec(dllimport)
#endif

#define DS_ITEM_CLICK 3007

// Kinds for dsSkinWindow.
enum {
    DS_KIND_DIALOG = 100,
    DS_KIND_BUTTON = 103,
    DS_KIND_CHECK = 104,
    DS_KIND_RADIO = 105,
    DS_KIND_PICTURE = 106,
    DS_KIND_EDIT = 107,
    DS_KIND_LIST = 109,
    DS_KIND_PROGRESS = 119,
    DS_KIND_ANIMATION = 120,
};

extern "C" {

// A relative skin name is a folder beside the running program.
DSKIN_API int WINAPI dsLoadSkin(LPCWSTR skinName, int reserved);
DSKIN_API int WINAPI dsExitSkin();
DSKIN_API int WINAPI dsSkinWindow(HWND window, int kind, LPCWSTR element, int reserved);
DSKIN_API int WINAPI dsSetDrawItemVisible(HWND dialog, int first, int last, int visible, int redraw);
DSKIN_API int WINAPI dsSetDrawItemValue(HWND dialog, LPCWSTR item, LPCWSTR value, int redraw);
DSKIN_API int WINAPI dsSetDrawItemVisibleEx(HWND list, int row, int subItem, LPCWSTR item, int visible, int redraw);
DSKIN_API int WINAPI dsSetDrawItemValueEx(HWND list, int row, int subItem, LPCWSTR item, LPCWSTR value, int redraw);
DSKIN_API int WINAPI dsSetProgressItemPos(HWND list, int row, int subItem, int pos);
DSKIN_API int WINAPI dsResetAnimate(HWND animation);

// Read-back of what the user sees, for tests. Values: the length copied, or
// -1 for an unknown window or item. Visibility: 1, 0, or -1 when unknown
// (an item inside a hidden group reads 0).
DSKIN_API int WINAPI dsGetDrawItemValue(HWND dialog, LPCWSTR item, LPWSTR buffer, int size);
DSKIN_API int WINAPI dsGetDrawItemVisible(HWND dialog, int number);
DSKIN_API int WINAPI dsGetDrawItemValueEx(HWND list, int row, int subItem, LPCWSTR item, LPWSTR buffer, int size);
DSKIN_API int WINAPI dsGetDrawItemVisibleEx(HWND list, int row, int subItem, LPCWSTR item);
DSKIN_API int WINAPI dsGetProgressItemPos(HWND list, int row, int subItem);
// The item's rectangle in the list's client coordinates; FALSE when unknown.
DSKIN_API BOOL WINAPI dsGetDrawItemRectEx(HWND list, int row, int subItem, LPCWSTR item, RECT* rect);

}
