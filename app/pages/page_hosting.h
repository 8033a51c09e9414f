// What every dialog hosting a page does with its browser.
#pragma once

#include "frame/Explorer1.h"
#include "frame/WebUIController.h"
#include "frame/WndShadow.h"

#include <string>

// The controller becomes the page host of the browser (no 3D border), then
// the browser shows "about:blank".
void HostPage(CExplorer1& browser, CWebUIController& controller);
void NavigateTo(CExplorer1& browser, const std::wstring& url);
// Navigates with the four optional arguments "missing", as after NewWindow3.
void NavigateMissing(CExplorer1& browser, BSTR url);
// The text of an event's URL argument.
std::wstring UrlText(const VARIANT* url);
// Whether the frame that raised a browser event is the browser's top frame.
bool IsTopFrame(CExplorer1& browser, IDispatch* frame);
