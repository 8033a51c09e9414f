// MD5, CRC-32 and size of files.
#include "QelUtils.h"

#include <wincrypt.h>
#include <zlib.h>

#include <cstdio>
#include <cwchar>
#include <sys/stat.h>

namespace {

// Identifies a file by its content, as an MD5 hex text or a CRC-32, and reads its size. Each
// public function takes a path, opens or queries the file itself and shares no state with the
// others. MD5 runs through the platform's hash provider on a file handle, the CRCs through zlib on
// a stream. Failure shows only as an untouched digest or a result of 0.
const wchar_t kLowerHex[] = L"0123456789abcdef";

// Closes the stream on every way out of a function. Copying is off because two owners would close
// the same stream twice.
class CFile {
public:
    explicit CFile(const wchar_t* path) : file_(_wfopen(path, L"rb")) {}
    ~CFile() {
        if (file_) fclose(file_);
    }
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    FILE* get() const { return file_; }

private:
    FILE* file_;
};

// MD5 of everything the handle yields from its position on; false when the
// platform's hash provider is missing.
bool Md5OfHandle(HANDLE file, BYTE digest[16]) {
    HCRYPTPROV provider = 0;
    // CRYPT_VERIFYCONTEXT asks for a provider without a stored key container, which is enough for
    // hashing.
    if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
        return false;
    HCRYPTHASH hash = 0;
    bool done = false;
    if (CryptCreateHash(provider, CALG_MD5, 0, 0, &hash)) {
        BYTE block[512];
        DWORD read = 0;
        bool hashed = true;
        while (hashed && ReadFile(file, block, sizeof block, &read, nullptr) && read > 0)
            hashed = CryptHashData(hash, block, read, 0) != FALSE;
        DWORD size = 16;
        done = hashed && CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0) && size == 16;
        CryptDestroyHash(hash);
    }
    CryptReleaseContext(provider, 0);
    return done;
}

}  // namespace

const wchar_t* QelUtilsBase::GetFileMD5(const wchar_t* path, wchar_t* digest) {
    // digest must have room for 33 characters, 32 digits and the terminator. It is returned on
    // failure too, so a caller who must notice one should preset the buffer.
    if (!path || !digest) return digest;
    // Sharing for reading only makes the open fail while another handle has the file open for
    // writing.
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return digest;
    BYTE bytes[16];
    bool done = Md5OfHandle(file, bytes);
    CloseHandle(file);
    if (!done) return digest;
    for (int i = 0; i < 16; ++i) {
        // The high nibble comes first: byte 0x3F becomes "3f".
        digest[2 * i] = kLowerHex[bytes[i] >> 4];
        digest[2 * i + 1] = kLowerHex[bytes[i] & 15];
    }
    digest[32] = L'\0';
    return digest;
}

unsigned int QelUtilsBase::CalcFileCrc(const wchar_t* path) {
    if (!path || !*path) return 0;
    CFile file(path);
    if (!file.get()) return 0;
    // This call returns zlib's starting value, 0, so an empty file gives the same result as one
    // that cannot be opened.
    uLong crc = crc32(0L, Z_NULL, 0);
    Bytef block[512];
    size_t read;
    while ((read = fread(block, 1, sizeof block, file.get())) > 0)
        crc = crc32(crc, block, static_cast<uInt>(read));
    return static_cast<unsigned int>(crc);
}

// The first and the last 4096 bytes stand for the whole file; they overlap
// below 8192 bytes, and a file of exactly 4096 bytes counts twice.
unsigned int QelUtilsBase::CalcFileCrcFast(const wchar_t* path) {
    if (!path || !*path) return 0;
    CFile file(path);
    if (!file.get()) return 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    Bytef block[4096];
    size_t read = fread(block, 1, sizeof block, file.get());
    crc = crc32(crc, block, static_cast<uInt>(read));
    // Only a full first block leads to the second read, so the seek cannot land before the start
    // of the file. A file of 5000 bytes is read at 0 to 4095 and again at 904 to 4999; one under
    // 4096 bytes gives the same value as CalcFileCrc.
    if (read == sizeof block && _fseeki64(file.get(), -static_cast<long long>(sizeof block), SEEK_END) == 0) {
        read = fread(block, 1, sizeof block, file.get());
        crc = crc32(crc, block, static_cast<uInt>(read));
    }
    return static_cast<unsigned int>(crc);
}

unsigned long long QelUtilsBase::CalcFileSize(const wchar_t* path) {
    // Wildcards do not name a single file, so they are turned away before the query. An empty file
    // also gives 0.
    if (!path || wcspbrk(path, L"?*")) return 0;
    struct _stat64 status;
    if (_wstat64(path, &status) != 0) return 0;
    return static_cast<unsigned long long>(status.st_size);
}
