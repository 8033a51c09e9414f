/*
 * Records the update messages a test window receives and builds the configuration text that the
 * tests serve. HostProc appends one Answer per message to g_answers, which the fixture clears in
 * SetUp and counts while it dispatches messages. Md5Hex and Config keep no state; a digest from
 * the first can go into the row built by the second.
 */
#include "update_host.h"

#include <wincrypt.h>

namespace qel_test {

std::vector<Answer> g_answers;

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kCheckMessage && message != kDownloadMessage) return DefWindowProcW(window, message, wParam, lParam);
    Answer answer;
    answer.message = message;
    answer.wParam = wParam;
    answer.lParam = lParam;
    // Check answers come in wParam; finished downloads in lParam (wParam 1);
    // progress is lParam alone (wParam 0).
    const _QelUpdateCheckResult* record = reinterpret_cast<const _QelUpdateCheckResult*>(
        message == kCheckMessage ? wParam : (wParam == 1 ? lParam : 0));
    // A progress message leaves record null, so type and both statuses stay 0 and text stays
    // empty. The text is copied here, so an answer doesn't need the record afterwards.
    if (record) {
        answer.type = record->type;
        answer.status1 = record->status1;
        answer.status2 = record->status2;
        answer.text = record->text;
    }
    g_answers.push_back(answer);
    return 0;
}

std::string Md5Hex(const std::string& bytes) {
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    BYTE digest[16];
    DWORD size = sizeof digest;
    CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT);
    CryptCreateHash(provider, CALG_MD5, 0, 0, &hash);
    CryptHashData(hash, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), 0);
    CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0);
    CryptDestroyHash(hash);
    CryptReleaseContext(provider, 0);
    std::string hex;
    // High nibble first: 0x3F gives "3f", and sixteen bytes give 32 lower-case digits.
    for (BYTE b : digest) hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 15];
    return hex;
}

std::string Config(const std::string& version, const std::string& path, const std::string& md5, size_t size) {
    std::string row = "{\"version\":\"" + version + "\",\"path\":\"" + path + "\",\"note\":\"新版本说明\"";
    // An empty md5 drops size as well, even a non-zero one.
    if (!md5.empty()) row += ",\"md5\":\"" + md5 + "\",\"size\":" + std::to_string(size);
    return "{\"total\":1,\"rows\":[" + row + "}]}";
}

}  // namespace qel_test
