// MD5, CRC-32 and size of files.
#include "QelUtils.h"

#include <wincrypt.h>
#include <zlib.h>

#include <cwchar>
#include <vector>

namespace {

const wchar_t kLowerHex[] = L"0123456789abcdef";
// Large reads: the hashing is as fast as the native tools', small reads are
// what made it slow.
const DWORD kReadBlock = 1024 * 1024;

// Opened as the C runtime's fopen(path, "rb") opens it.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const wchar_t* path, DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE)
        : handle_(CreateFileW(path, GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr)) {}
    ~ReadOnlyFile() {
        if (IsOpen()) CloseHandle(handle_);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    DWORD Read(void* buffer, DWORD size) {
        DWORD read = 0;
        return ReadFile(handle_, buffer, size, &read, nullptr) ? read : 0;
    }
    bool SeekFromEnd(long long offset) {
        LARGE_INTEGER distance;
        distance.QuadPart = offset;
        return SetFilePointerEx(handle_, distance, nullptr, FILE_END) != FALSE;
    }
    // Hands every block from the position on to take, which returns false
    // to stop; false when a block could not be had or take stopped.
    template <typename Take>
    bool ForEachBlock(Take take) {
        std::vector<BYTE> block(kReadBlock);
        for (;;) {
            DWORD read = 0;
            if (!ReadFile(handle_, block.data(), kReadBlock, &read, nullptr)) return false;
            if (read == 0) return true;
            if (!take(block.data(), read)) return false;
        }
    }

private:
    HANDLE handle_;
};

// MD5 of everything the file yields from its position on; false when the
// platform's hash provider is missing.
bool Md5OfFile(ReadOnlyFile& file, BYTE digest[16]) {
    HCRYPTPROV provider = 0;
    if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
        return false;
    HCRYPTHASH hash = 0;
    bool done = false;
    if (CryptCreateHash(provider, CALG_MD5, 0, 0, &hash)) {
        bool hashed = true;
        file.ForEachBlock([&](const BYTE* block, DWORD size) {
            hashed = CryptHashData(hash, block, size, 0) != FALSE;
            return hashed;
        });
        DWORD size = 16;
        done = hashed && CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0) && size == 16;
        CryptDestroyHash(hash);
    }
    CryptReleaseContext(provider, 0);
    return done;
}

}  // namespace

const wchar_t* QelUtilsBase::GetFileMD5(const wchar_t* path, wchar_t* digest) {
    if (!path || !digest) return digest;
    ReadOnlyFile file(path, FILE_SHARE_READ);
    BYTE bytes[16];
    if (!file.IsOpen() || !Md5OfFile(file, bytes)) return digest;
    for (int i = 0; i < 16; ++i) {
        digest[2 * i] = kLowerHex[bytes[i] >> 4];
        digest[2 * i + 1] = kLowerHex[bytes[i] & 15];
    }
    digest[32] = L'\0';
    return digest;
}

unsigned int QelUtilsBase::CalcFileCrc(const wchar_t* path) {
    if (!path || !*path) return 0;
    ReadOnlyFile file(path);
    if (!file.IsOpen()) return 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    file.ForEachBlock([&](const BYTE* block, DWORD size) {
        crc = crc32(crc, block, size);
        return true;
    });
    return static_cast<unsigned int>(crc);
}

// The first and the last 4096 bytes stand for the whole file; they overlap
// below 8192 bytes, and a file of exactly 4096 bytes counts twice.
unsigned int QelUtilsBase::CalcFileCrcFast(const wchar_t* path) {
    if (!path || !*path) return 0;
    ReadOnlyFile file(path);
    if (!file.IsOpen()) return 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    Bytef block[4096];
    DWORD read = file.Read(block, sizeof block);
    crc = crc32(crc, block, read);
    if (read == sizeof block && file.SeekFromEnd(-static_cast<long long>(sizeof block))) {
        read = file.Read(block, sizeof block);
        crc = crc32(crc, block, read);
    }
    return static_cast<unsigned int>(crc);
}

unsigned long long QelUtilsBase::CalcFileSize(const wchar_t* path) {
    if (!path || wcspbrk(path, L"?*")) return 0;
    // One query instead of the C runtime's several; a folder counts 0 either way.
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!*path || !GetFileAttributesExW(path, GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return 0;
    return (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}
