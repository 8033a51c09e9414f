// The protocol link of a launch ("/d tobrelin://<Base64 of URL|name|icon>")
// and the record the launch keeps of it.
#pragma once

#include "CString.h"

// Built once at start-up; the launch fills task id, name, type, icon URL
// and URL; the size and the two further texts stay empty.
struct DownloadLinkInfo {
    int taskId = 0;
    int spare = 0;
    CString name;
    CString type;
    CString sizeText;
    CString iconUrl;
    CString text5;
    CString text6;
    CString url;
};

extern DownloadLinkInfo g_DownloadLinkInfo;
