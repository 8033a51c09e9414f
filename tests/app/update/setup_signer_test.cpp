// Whose signature a file carries: only a setup signed by the certificate
// that signed the reference (this test program, signed as the "own" test
// signer at build time) counts. Wine's WinVerifyTrust accepts signatures
// whose root nobody trusts, so the other signer's setup passes it and only
// the comparison of signers turns it away.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "support/test_process.h"
#include "update/setup_signer.h"
#include "support/test_files.h"

namespace {

std::wstring ThisProgram() {
    wchar_t path[MAX_PATH] = L"";
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

TEST(SignedBySameSigner, OnlyTheReferencesOwnSignerCounts) {
    qel_test::TempDir dir;
    const std::wstring own = qel_test::BesideTest(L"setup_probe_own.exe");
    const std::wstring unsigned_ = qel_test::BesideTest(L"setup_probe.exe");
    const std::wstring other = qel_test::BesideTest(L"setup_probe_other.exe");
    const std::string signed_ = qel_test::ReadFileBytes(own);
    ASSERT_GT(signed_.size(), 4096u);
    auto flipped = [&](const wchar_t* name, size_t at) {
        std::string bytes = signed_;
        bytes[at] ^= 0x5A;
        EXPECT_TRUE(qel_test::WriteFileBytes(dir / name, bytes));
        return dir / name;
    };
    // A byte of the program changed after signing, and one of the signer's
    // encrypted digest, the last field of the signature at the file's end.
    const std::wstring tampered = flipped(L"tampered.exe", signed_.size() / 4);
    const std::wstring broken = flipped(L"broken.exe", signed_.size() - 64);
    const struct {
        const char* name;
        std::wstring file, reference;
        bool same;
    } cases[] = {
        {"same signer", own, ThisProgram(), true},
        {"unsigned", unsigned_, ThisProgram(), false},
        {"tampered after signing", tampered, ThisProgram(), false},
        {"broken signature", broken, ThisProgram(), false},
        {"other signer", other, ThisProgram(), false},
        {"running program unsigned", own, unsigned_, false},
    };
    for (const auto& c : cases) EXPECT_EQ(SignedBySameSigner(c.file, c.reference), c.same) << c.name;
}

}  // namespace
