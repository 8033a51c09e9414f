// Controls of the phone concern's dialog templates.
#pragma once

#define IDC_CONNECT_CLOSE 1038
#define IDC_CONNECT_GIF 1039
