// Controls of the home panel's phone part.
#pragma once

#include <windows.h>

// The buttons beside the Google-services and root texts.
constexpr int kGoogleButtonId = 1082;
constexpr int kRootButtonId = 1083;
// The bars of phone memory, first and second storage.
constexpr int kPhoneBarIds[3] = {1084, 1085, 1086};

// Makes the bars that the panel lacks; only the panel's own thread makes
// any, so the phone information thread finds them made.
void CreatePhonePanelBars(HWND panel);
