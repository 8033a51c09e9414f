#include "update/setup_signer.h"

#include <windows.h>
#include <wincrypt.h>
#include <softpub.h>
#include <wintrust.h>

#include <array>

namespace {

using Thumbprint = std::array<BYTE, 20>;

// The SHA-1 thumbprint of the certificate that signed `path`, read only when
// WinVerifyTrust accepts the signature. Its acceptance alone does not say
// who signed: anyone can sign, and Wine's even passes a chain that ends in a
// root nobody trusts, so the caller compares thumbprints.
bool SignerThumbprint(const std::wstring& path, Thumbprint& thumbprint) {
    WINTRUST_FILE_INFO file{};
    file.cbStruct = sizeof file;
    file.pcwszFilePath = path.c_str();
    WINTRUST_DATA trust{};
    trust.cbStruct = sizeof trust;
    trust.dwUIChoice = WTD_UI_NONE;
    // No revocation look-up: it would wait on the network while the dialog
    // waits, and the signer is pinned to one certificate anyway.
    trust.fdwRevocationChecks = WTD_REVOKE_NONE;
    trust.dwProvFlags = WTD_REVOCATION_CHECK_NONE;
    trust.dwUnionChoice = WTD_CHOICE_FILE;
    trust.pFile = &file;
    trust.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    bool found = false;
    if (WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &trust) == ERROR_SUCCESS) {
        CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(trust.hWVTStateData);
        CRYPT_PROVIDER_SGNR* signer = provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
        CRYPT_PROVIDER_CERT* certificate = signer ? WTHelperGetProvCertFromChain(signer, 0) : nullptr;
        DWORD size = thumbprint.size();
        found = certificate && certificate->pCert &&
                CertGetCertificateContextProperty(certificate->pCert, CERT_SHA1_HASH_PROP_ID, thumbprint.data(),
                                                  &size) &&
                size == thumbprint.size();
    }
    trust.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &trust);
    return found;
}

}  // namespace

bool SignedBySameSigner(const std::wstring& file, const std::wstring& reference) {
    Thumbprint mine, theirs;
    return SignerThumbprint(reference, mine) && SignerThumbprint(file, theirs) && mine == theirs;
}
