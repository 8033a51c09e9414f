// Icons fetched from the web into the program's icon folder.
#pragma once

#include "CString.h"

#include <string>

// Only http and https addresses are fetched.
bool IsWebAddress(const CString& url);
// Copies the address's body into the file (created or truncated).
bool FetchTo(const CString& url, const std::wstring& path);
// Whatever image format arrived is stored as PNG; a body that is no image
// leaves no file.
bool StoreAsPng(const std::wstring& path);
