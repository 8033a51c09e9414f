// Controls of the home panel's phone part.
#pragma once

#include "pages/pages_resource.h"

// The buttons beside the Google-services and root texts.
constexpr int kGoogleButtonId = IDC_HOME_GOOGLE;
constexpr int kRootButtonId = IDC_HOME_ROOT;
// The panel's own bars of phone memory, first and second storage.
constexpr int kPhoneBarIds[3] = {IDC_HOME_MEMORY, IDC_HOME_STORAGE1, IDC_HOME_STORAGE2};
