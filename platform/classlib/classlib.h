// The class library the program's windows and web code stand on.
#pragma once

#include "CString.h"
#include "Controls.h"
#include "Dialog.h"
#include "File.h"
#include "Internet.h"
#include "Wnd.h"
