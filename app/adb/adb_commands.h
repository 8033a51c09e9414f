// The adb commands of the main program: each builds one command line, runs
// it through RunAdbCommand and reads the printed text. Synchronous; any
// thread. Without an adb executable each returns its failure value.
#pragma once

#include <string>

// 1 when " shell <command>" ran with error class 0. Unless raw, the output
// is its first line, the daemon's start banner dropped.
int AdbShell(const wchar_t* command, std::string* output, bool raw);

// " devices": an AdbDeviceStateValue; serial receives the one device's
// serial. A daemon that failed to start is retried once after kill-server.
int AdbGetDeviceState(int retry, std::string* serial);
// Manufacturer and model as one name, empty when adb gives none.
std::string AdbGetDeviceName();

int AdbGetSdkLevel();
int AdbGetLcdDensity(std::string* output);
int AdbGetCpuPlatform(std::string* output);
std::wstring AdbGetImei();
std::wstring AdbGetWlanMac();
// Decimal byte counts from "df", "0" when not found.
std::wstring AdbGetDataTotal();
std::wstring AdbGetDataFree();
std::wstring AdbGetSdcardTotal();
std::wstring AdbGetSdcardFree();

bool AdbIsPackageInstalled(const wchar_t* packageName);
// Uninstalls the package and, once adb reported success, removes each of
// the data paths joined by "+" that lies inside the storage card. True on success.
bool AdbUninstallPackage(const char* packageName, const char* dataPaths);
bool AdbBroadcastAgentRestart();
bool AdbForwardAgentPort();
int AdbInstallApk(const wchar_t* apkPath, int* errorClass, std::string* output);
