// The program's entry: the one application object.
#include "main/QelPhoneManagerApp.h"

CQelPhoneManagerApp theApp;

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show) {
    return AfxWinMain(instance, previous, commandLine, show);
}
