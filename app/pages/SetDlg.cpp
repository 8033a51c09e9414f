/*
 * Lets the user edit the install settings and applies them on OK. OnInitDialog loads the settings
 * file into the controls, the buttons change only the controls, and OnBnClickedOk reads them back,
 * updates the file associations, writes the file and tells the main window. Cancel and the close
 * button therefore discard all edits. g_strSetDownloadFolder is noted at the start and serves as
 * the default folder for both OK and Reset.
 */
#include "pages/SetDlg.h"

#include "helper/CommonHelper.h"
#include "main/GlobalRecords.h"
#include "main/UserMessages.h"
#include "dskinlite.h"
#include "main/main_layout.h"
#include "pages/file_associations.h"
#include "pages/pages_resource.h"
#include "pages/settings_file.h"
#include "places/program_places.h"

#include <shlobj.h>

namespace {

// IDC_SET_ALWAYS lies almost on top of IDC_SET_AUTO_ON, at 174 against 172 from the top;
// OnInitDialog disables and hides it after placing.
const SkinnedControlPlace kControls[] = {
    {IDC_SET_CLOSE, DS_KIND_BUTTON, L"btn_set_close", 385, 5, 38, 24},
    {IDC_SET_PATH_ONE, DS_KIND_RADIO, L"btn_set_radio", 118, 92, 16, 16},
    {IDC_SET_PATH_TWO, DS_KIND_RADIO, L"btn_set_radio", 180, 92, 16, 16},
    {IDC_SET_ASSOCIATE, DS_KIND_CHECK, L"btn_set_check", 118, 134, 14, 13},
    {IDC_SET_ALWAYS, DS_KIND_CHECK, L"btn_set_check", 118, 174, 14, 13},
    {IDC_SET_AUTO_ON, DS_KIND_RADIO, L"btn_set_radio", 118, 172, 16, 16},
    {IDC_SET_AUTO_OFF, DS_KIND_RADIO, L"btn_set_radio", 118, 202, 16, 16},
    {IDC_SET_FOLDER, DS_KIND_EDIT, L"path_edit", 118, 240, 213, 22},
    {IDC_SET_BROWSE, DS_KIND_BUTTON, L"btn_set_path", 338, 238, 70, 26},
    {IDC_SET_RESET, DS_KIND_BUTTON, L"btn_set_reset", 10, 293, 106, 32},
    {IDCANCEL, DS_KIND_BUTTON, L"btn_set_cancel", 232, 293, 82, 32},
    {IDOK, DS_KIND_BUTTON, L"btn_set_ok", 328, 293, 82, 32},
};

}  // namespace

const MessageMap* CSetDlg::GetMessageMap() const {
    static const MessageMap map{CDialogEx::GetMessageMap(),
                                {msgmap::OnCommand(IDC_SET_CLOSE, &CSetDlg::OnCloseButton),
                                 msgmap::OnCommand(IDC_SET_BROWSE, &CSetDlg::OnBrowsePath),
                                 msgmap::OnCommand(IDOK, &CSetDlg::OnBnClickedOk),
                                 msgmap::OnCommand(IDC_SET_RESET, &CSetDlg::OnBnClickedReset)}};
    return &map;
}

BOOL CSetDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();
    m_shadow.AttachToDialog(m_hWnd);
    SetWindowText(L"设置");

    // Without its download folders the dialog stays bare: no values, no
    // skin, no layout.
    const std::wstring folder = ProgramDataFolder(L"game");
    if (folder.empty()) return FALSE;
    g_strSetDownloadFolder = folder.c_str();

    const InstallSettings settings = ReadInstallSettings(SettingsFile());
    SetDlgItemText(IDC_SET_FOLDER, settings.savePath.empty() ? folder.c_str() : settings.savePath.c_str());
    // Only the value 2 means off; any other value selects automatic installation.
    CheckDlgButton(settings.autoInstall == 2 ? IDC_SET_AUTO_OFF : IDC_SET_AUTO_ON, BST_CHECKED);
    // Here 1 is the special value: anything else selects the second path.
    CheckDlgButton(settings.path == 1 ? IDC_SET_PATH_ONE : IDC_SET_PATH_TWO, BST_CHECKED);
    // Only 2 clears the box, so other values leave the associations switched on.
    CheckDlgButton(IDC_SET_ASSOCIATE, settings.associate == 2 ? BST_UNCHECKED : BST_CHECKED);
    CheckDlgButton(IDC_SET_ALWAYS, BST_CHECKED);

    dsSkinWindow(m_hWnd, DS_KIND_DIALOG, L"setdialog", 0);
    SkinAndPlaceControls(m_hWnd, kControls);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_SET_ALWAYS), FALSE);
    ::ShowWindow(::GetDlgItem(m_hWnd, IDC_SET_ALWAYS), SW_HIDE);
    PostMessage(WM_EXITSIZEMOVE);
    return TRUE;
}

void CSetDlg::OnBnClickedOk() {
    const bool associate = IsDlgButtonChecked(IDC_SET_ASSOCIATE) != 0;
    const bool pathOne = IsDlgButtonChecked(IDC_SET_PATH_ONE) != 0;
    const bool automatic = IsDlgButtonChecked(IDC_SET_AUTO_ON) != 0;
    SetFileAssociations(associate ? TRUE : FALSE);

    CString folder;
    GetDlgItemText(IDC_SET_FOLDER, folder);
    // An emptied box means the default folder, not an empty path in the settings file.
    if (folder.IsEmpty()) folder = g_strSetDownloadFolder;
    WriteInstallSettings(SettingsFile(), pathOne, associate, automatic,
                         std::wstring(folder.GetString()));
    // Lets the running program follow the choice at once, without reading the file again.
    g_bAutoInstall = automatic ? 1 : 0;

    // Posted after the file is written, so the main window finds the new values when it handles
    // the message.
    if (CWnd* main = AfxGetMainWnd()) main->PostMessage(UM_SETTINGS_CHANGED);
    EndDialog(IDOK);
}

// Changes the controls only; nothing is stored until OK. CheckDlgButton does not clear the other
// radio button of a pair, so both are set explicitly.
void CSetDlg::OnBnClickedReset() {
    CheckDlgButton(IDC_SET_PATH_ONE, BST_UNCHECKED);
    CheckDlgButton(IDC_SET_PATH_TWO, BST_CHECKED);
    CheckDlgButton(IDC_SET_ASSOCIATE, BST_CHECKED);
    CheckDlgButton(IDC_SET_ALWAYS, BST_CHECKED);
    CheckDlgButton(IDC_SET_AUTO_ON, BST_CHECKED);
    CheckDlgButton(IDC_SET_AUTO_OFF, BST_UNCHECKED);
    SetDlgItemText(IDC_SET_FOLDER, g_strSetDownloadFolder);
}

void CSetDlg::OnBrowsePath() {
    BROWSEINFOW info{};
    info.hwndOwner = m_hWnd;
    info.lpszTitle = L"请选择目录：";
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
    if (!chosen) return;
    wchar_t path[MAX_PATH] = L"";
    // A chosen item without a file system path makes this fail, and the box then keeps its text.
    if (SHGetPathFromIDListW(chosen, path)) SetDlgItemText(IDC_SET_FOLDER, path);
    // The item list belongs to the caller and must be freed whether or not it gave a path.
    CoTaskMemFree(chosen);
}

void CSetDlg::OnCloseButton() { OnCancel(); }

// Removes this program's own entries first in both cases, so switching on again starts from a
// clean state and switching off needs no further step. The final notification makes the shell
// reload its associations and icons.
void CSetDlg::SetFileAssociations(BOOL associate) {
    const std::wstring program = ProgramPath();
    RemoveOwnAssociations(program);
    if (associate) WriteAssociations(program, GetOsName());
    RegisterDeraVezir(associate);
    SHChangeNotify(SHCNE_ASSOCCHANGED, 0, nullptr, nullptr);
}

// Started and left alone: the registration's result is not waited for.
void CSetDlg::RegisterDeraVezir(BOOL registerIt) {
    wchar_t system[MAX_PATH] = L"";
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    // The call returns 0 on failure, and the needed size when the buffer is too small. In both
    // cases the buffer holds no usable path.
    if (length == 0 || length >= MAX_PATH) return;
    const std::wstring command = DeraVezirCommand(registerIt != FALSE, system, ProgramFolder() + L"\\", GetOsName());
    // WinExec takes only ANSI text, so the command is converted; an empty result or one above 255
    // bytes is not started.
    const std::string ansi = CCommonHelper().WideToAnsi(command.c_str());
    if (ansi.empty() || ansi.size() > 255) return;
    WinExec(ansi.c_str(), SW_HIDE);
}
