// Who signed a program file: the self-update runs a downloaded setup only
// when it carries the signature of the running program's own signer.
#pragma once

#include <string>

// Whether WinVerifyTrust accepts the Authenticode signature of `file` and
// its signer's certificate is the very one (same SHA-1 thumbprint) that
// signed `reference`, whose signature must be accepted as well: an unsigned
// reference vouches for nothing.
bool SignedBySameSigner(const std::wstring& file, const std::wstring& reference);
