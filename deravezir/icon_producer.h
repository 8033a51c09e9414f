// The icons of one package file: from the icon cache or the package itself
// through GDI+, else the fallback icon files beside the module. The small
// icon is 48 pixels, the large one 96.
#pragma once

#include <windows.h>

namespace deravezir {

const int kSmallIconEdge = 48;
const int kLargeIconEdge = 96;

// 1 when both icons were made; nothing is handed out otherwise. fileId is
// the file's fast checksum, the key of its cache row.
int ProduceIconsFromPackage(const wchar_t* fileName, int gpk, unsigned fileId, HICON* large, HICON* small);
// GDI+ for the whole process, started by the first object and stopped
// when the module may unload.
void StartGdiplus();
void StopGdiplus();
// Closes the connection the requests share; the next request opens it again.
void CloseIconCache();
// Both icons from encoded image bytes, decoded once; needs GDI+ started by
// the caller. 1 when both were made; nothing is handed out otherwise.
int IconsFromPngBuffer(const unsigned char* bytes, unsigned count, HICON* large, HICON* small);
// "icon\apk.ico" or "icon\gpk.ico" beside the module; a missing file gives
// null icons and still 1.
int LoadFallbackIcons(const wchar_t* fileName, int gpk, HICON* large, HICON* small);

}  // namespace deravezir
