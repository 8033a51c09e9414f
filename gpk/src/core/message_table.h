// The library's fixed Chinese texts. Callers recognise install outcomes by
// these exact texts, so rows are referred to by number and never rebuilt.
#pragma once

namespace qel_gpk {

enum MessageRow {
    kMsgCopyingFiles = 0,
    kMsgDeviceOffline = 1,
    kMsgConnectTimeout = 2,
    kMsgCheckUsbMode = 3,
    kMsgSeveralDevices = 4,
    kMsgNoDevice = 5,
    kMsgCheckingConnection = 6,
    kMsgCheckingEnvironment = 7,
    kMsgSdkTooOldForCard = 8,
    kMsgNoSdcard = 11,
    kMsgAlreadyExists = 13,
    kMsgDamaged = 14,
    kMsgPhoneStorageFull = 15,
    kMsgInvalidApk = 16,
    kMsgMissingLibrary = 17,
    kMsgOlderSdk = 18,
    kMsgNotSigned = 21,
    kMsgCertificateConflict = 22,
    kMsgInstallSuccess = 27,
    kMsgInstallUnknownFailure = 28,
    kMsgDisconnected = 29,
    kMsgNotConnected = 30,
    kMsgTimedOut = 31,
    kMsgNoSpaceLeft = 32,
    kMsgAdbNotRun = 33,
    kMsgUninstallSuccess = 34,
    kMsgUninstallFailed = 35,
    kMsgInstalling = 36,
    kMsgUninstalling = 37,
    kMsgVerifyingData = 38,
    kMsgNoTempFolder = 43,
    kMsgManifestUnreadable = 44,
    kMsgCopyingOneFile = 46,
    kMsgCopyFailed = 47,
    kMsgUninstallError = 48,
    kMsgTryingToConnect = 49,
    kMsgProtocolFault = 50,
    kMsgDeletingData = 51,
    kMsgConnectFailed = 52,
    kMsgNoPhoneInfo = 53,
    kMsgCertificateInvalid = 54,
};

constexpr int kMessageRows = 55;

// Text of one row; an empty text for a number outside the table.
const wchar_t* Message(int row);

// The adb failure key answered by rows 13 to 26, null for other rows.
const char* InstallFailureKey(int row);

}  // namespace qel_gpk
