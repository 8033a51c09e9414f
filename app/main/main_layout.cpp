#include "main/main_layout.h"

#include "dskinlite.h"

const SkinnedControlPlace kMainControls[] = {
    {1092, DS_KIND_RADIO, L"btn_radio_store", 300, 62, 70, 22},
    {1093, DS_KIND_RADIO, L"btn_radio_store", 380, 62, 70, 22},
    {1094, DS_KIND_RADIO, L"btn_radio_store", 460, 62, 60, 22},
    {1095, DS_KIND_RADIO, L"btn_radio_store", 520, 62, 70, 22},
    {1003, DS_KIND_RADIO, L"btn_web_home", 180, 0, 106, 50},
    {1004, DS_KIND_RADIO, L"btn_web_game", 320, 0, 106, 50},
    {1005, DS_KIND_RADIO, L"btn_web_tool", 470, 0, 106, 50},
    {1049, DS_KIND_RADIO, L"btn_mygame", 620, 0, 106, 50},
    {1006, DS_KIND_BUTTON, L"btn_web_back", 20, 60, 20, 20},
    {1007, DS_KIND_BUTTON, L"btn_web_forward", 60, 60, 20, 20},
    {1008, DS_KIND_BUTTON, L"btn_web_refresh", 100, 60, 20, 20},
    {1012, DS_KIND_BUTTON, L"btn_web_back", 60, 60, 20, 20},
    {1013, DS_KIND_BUTTON, L"btn_web_forward", 100, 60, 20, 20},
    {1014, DS_KIND_BUTTON, L"btn_web_refresh", 140, 60, 20, 20},
    {1080, DS_KIND_BUTTON, L"btn_web_tohome", 20, 60, 20, 20},
    {1015, DS_KIND_BUTTON, L"btn_web_back", 60, 60, 20, 20},
    {1016, DS_KIND_BUTTON, L"btn_web_forward", 100, 60, 20, 20},
    {1017, DS_KIND_BUTTON, L"btn_web_refresh", 140, 60, 20, 20},
    {1081, DS_KIND_BUTTON, L"btn_web_tohome", 20, 60, 20, 20},
    {1002, DS_KIND_BUTTON, L"btn_set", 928, 5, 24, 24},
    {1001, DS_KIND_BUTTON, L"btn_min", 957, 5, 24, 24},
    {2, DS_KIND_BUTTON, L"btn_close", 983, 5, 24, 24},
    {1026, DS_KIND_EDIT, L"edit_search", 808, 56, 160, 28},
    {1029, DS_KIND_BUTTON, L"btn_search", 968, 56, 36, 28},
    {1030, DS_KIND_BUTTON, L"btn_task", 890, 635, 120, 22},
    {1037, DS_KIND_BUTTON, L"btn_task_down", 890, 635, 120, 22},
    {1050, DS_KIND_CHECK, L"btn_check_uninstall", 114, 60, 20, 20},
    // Room for the check box's label "全选" before the first button.
    {1051, DS_KIND_BUTTON, L"btn_uninstall_all", 168, 60, 56, 22},
    {1052, DS_KIND_BUTTON, L"btn_uninstall_refresh", 236, 60, 56, 22},
    {1053, DS_KIND_BUTTON, L"btn_uninstall_sort", 302, 60, 56, 22},
    {1019, DS_KIND_LIST, L"list_uninstall", 0, 0, 0, 0},
    {1065, DS_KIND_LIST, L"list_gsvlist", 0, 0, 0, 0},
    {1070, DS_KIND_LIST, L"list_gsvnet", 0, 0, 0, 0},
    {1054, DS_KIND_ANIMATION, L"refresh_gif", 454, 270, 86, 86},
    {1055, DS_KIND_PICTURE, L"uninstall_noPhone", 270, 155, 434, 351},
    {1068, DS_KIND_RADIO, L"btn_islocgsv", 768, 59, 80, 30},
    {1069, DS_KIND_RADIO, L"btn_islocgsv", 874, 59, 80, 30},
    {1066, DS_KIND_RADIO, L"btn_isgsv", 10, 70, 80, 30},
    {1067, DS_KIND_RADIO, L"btn_isgsv", 10, 110, 80, 30},
    {1000, DS_KIND_BUTTON, L"btn_login", 890, 7, 24, 24},
    {1074, DS_KIND_BUTTON, L"btn_unlogin", 890, 7, 24, 24},
    {1078, DS_KIND_BUTTON, L"btn_username", 790, 7, 130, 24},
};
const int kMainControlCount = static_cast<int>(sizeof kMainControls / sizeof kMainControls[0]);

const int kHiddenAtStart[] = {1074, 1078, 1006, 1007, 1008, 1012, 1013, 1014, 1080, 1015, 1016, 1017,
                              1081, 1037, 1050, 1051, 1052, 1053, 1054, 1055, 1066, 1067, 1068, 1069,
                              1026, 1029};
const int kHiddenAtStartCount = static_cast<int>(sizeof kHiddenAtStart / sizeof kHiddenAtStart[0]);
const int kDisabledAtStart[] = {1006, 1007, 1008, 1051};
const int kDisabledAtStartCount = static_cast<int>(sizeof kDisabledAtStart / sizeof kDisabledAtStart[0]);

void SkinAndPlaceControls(HWND dialog, const SkinnedControlPlace* controls, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const SkinnedControlPlace& c = controls[i];
        const HWND control = ::GetDlgItem(dialog, c.id);
        dsSkinWindow(control, c.kind, c.item, 0);
        ::MoveWindow(control, c.x, c.y, c.width, c.height, TRUE);
    }
}
