// One network save: a row of the user's save list, and also the record of
// the save being uploaded. Members 2 to 20 carry the names of the list's keys.
#pragma once

#include "CString.h"

#include <atomic>
#include <vector>

struct _tagGsvInfoFromNet {
    CString userId;
    CString id;
    CString title;
    CString appName;
    CString packageName;
    CString versionName;
    CString versionCode;
    CString author;
    CString shortDesc;
    CString description;
    CString icon;
    CString size;
    CString downloadCount;
    CString downloadPath;
    CString baiduUrl;
    CString dateTimeMillis;
    CString gameAppId;
    CString gameId;
    CString md5;
    CString userIcon;
    CString archivePath;   // the archive to upload
    CString iconPath;      // the game's icon file to upload
    CString uploadDigest;  // the "secret_key" form field
};

// The saves of the last successful list fetch, in the order to be shown;
// written by the one fetch thread the busy flag lets run.
extern std::vector<_tagGsvInfoFromNet> g_vecNetSaves;
extern std::atomic<int> g_bNetSavesBusy;
// The record the share dialog fills and its upload thread copies.
extern _tagGsvInfoFromNet g_CurUploadSave;
// The id the last upload returned; 0 when none.
extern int g_nLastUploadId;
