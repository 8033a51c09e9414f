// UnTgzAllFile: unpacks a gzip-compressed tar archive (ustar, with GNU long
// names) into a folder.
#include <windows.h>

#include <zlib.h>

#include <string>

#include "../Minizip.h"
#include "paths.h"

using namespace minizip_dll;

namespace {

constexpr unsigned kBlock = 512;

// A short read, whether from the end of the data or an error, counts as failure, so callers always
// work on complete blocks.
bool ReadBlock(gzFile gz, unsigned char* block) {
    return gzread(gz, block, kBlock) == (int)kBlock;
}

// Numeric header fields are octal text, or base-256 when the first byte has
// its high bit set.
unsigned long long HeaderNumber(const unsigned char* field, size_t width) {
    unsigned long long value = 0;
    if (field[0] & 0x80) {
        // The first byte serves only as the marker here; the number is big-endian in the bytes
        // after it, so a field ending in 01 00 with zeros before gives 256.
        for (size_t i = 1; i < width; ++i) value = (value << 8) | field[i];
        return value;
    }
    size_t i = 0;
    while (i < width && (field[i] == ' ' || field[i] == '\0')) ++i;
    // Stops at the first character that is no octal digit, usually the closing space or NUL:
    // "0000644" gives 420. A blank field gives 0.
    for (; i < width && field[i] >= '0' && field[i] <= '7'; ++i) value = value * 8 + (field[i] - '0');
    return value;
}

bool IsEndBlock(const unsigned char* block) {
    for (unsigned i = 0; i < kBlock; ++i)
        if (block[i]) return false;
    return true;
}

bool ChecksumMatches(const unsigned char* header) {
    unsigned long long sum = 0;
    // The checksum field, bytes 148 to 155, is summed as eight spaces, because its own value was
    // not yet known when the sum was made.
    for (unsigned i = 0; i < kBlock; ++i) sum += (i >= 148 && i < 156) ? ' ' : header[i];
    return sum == HeaderNumber(header + 148, 8);
}

// A text that fills its field has no terminator, so the width has to bound the search.
std::string FieldText(const unsigned char* field, size_t width) {
    size_t n = 0;
    while (n < width && field[n]) ++n;
    return std::string(reinterpret_cast<const char*>(field), n);
}

std::string HeaderName(const unsigned char* header) {
    std::string name = FieldText(header, 100);
    std::string prefix = FieldText(header + 345, 155);
    bool ustar = FieldText(header + 257, 5) == "ustar";
    return ustar && !prefix.empty() ? prefix + "/" + name : name;
}

// Reads the data blocks of an entry; with a file handle, writes the entry's
// bytes to it, into text otherwise when text is given.
bool ReadEntryData(gzFile gz, unsigned long long size, HANDLE file, std::string* text) {
    unsigned char block[kBlock];
    // Entry data is padded to whole blocks. An entry of 700 bytes takes two reads, of which 512
    // and then 188 bytes are kept; the padding is consumed too, so the stream stands at the next
    // header.
    for (unsigned long long left = size; left > 0;) {
        if (!ReadBlock(gz, block)) return false;
        DWORD take = left < kBlock ? (DWORD)left : kBlock;
        DWORD written = 0;
        if (file != INVALID_HANDLE_VALUE && (!WriteFile(file, block, take, &written, nullptr) || written != take))
            return false;
        if (text) text->append(reinterpret_cast<char*>(block), take);
        left -= take;
    }
    return true;
}

bool ExtractFile(gzFile gz, const std::wstring& target, unsigned long long size) {
    if (!CreateParentFolders(target)) return false;
    HANDLE file = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = ReadEntryData(gz, size, file, nullptr);
    CloseHandle(file);
    // The handle must be closed first: it was opened without sharing, which would block the
    // deletion.
    if (!ok) DeleteFileW(target.c_str());
    return ok;
}

bool ExtractTar(gzFile gz, const std::wstring& root) {
    unsigned char header[kBlock];
    std::string longName;
    for (;;) {
        // Data that ends without a zero block fails here, even if every entry before it was
        // unpacked.
        if (!ReadBlock(gz, header)) return false;
        if (IsEndBlock(header)) return true;
        if (!ChecksumMatches(header)) return false;
        unsigned long long size = HeaderNumber(header + 124, 12);
        char type = (char)header[156];
        // The data of an 'L' entry is the name of the entry after it, so it is carried over to the
        // next round in longName.
        if (type == 'L') {
            longName.clear();
            if (!ReadEntryData(gz, size, INVALID_HANDLE_VALUE, &longName)) return false;
            // Cuts the name at its first NUL, since the stored data includes the terminator.
            longName = longName.c_str();
            continue;
        }
        std::string name = longName.empty() ? HeaderName(header) : longName;
        // Cleared at once so that a long name applies to a single entry, a skipped one included.
        longName.clear();
        bool isFolder = type == '5';
        bool isFile = type == '0' || type == '\0' || type == '7';
        if (!isFolder && !isFile) {  // links, devices, pax headers: skipped
            // The data still has to be read past, or the next block would be taken for a header.
            if (!ReadEntryData(gz, size, INVALID_HANDLE_VALUE, nullptr)) return false;
            continue;
        }
        std::wstring relative;
        if (!ToSafeRelativePath(EntryNameToWide(name, true), relative)) return false;
        std::wstring target = root + L"\\" + relative;
        // The first failure ends the run; files unpacked before it stay in place.
        if (isFolder ? !CreateFolderTree(target) : !ExtractFile(gz, target, size)) return false;
    }
}

}  // namespace

extern "C" int UnTgzAllFile(const wchar_t* tgzPath, const wchar_t* destFolder) {
    if (!tgzPath || !destFolder || !*destFolder) return 0;
    // zlib passes data without a gzip header through unchanged, so a plain tar file is accepted as
    // well.
    gzFile gz = gzopen_w(tgzPath, "rb");
    if (!gz) return 0;
    bool ok = CreateFolderTree(destFolder) && ExtractTar(gz, destFolder);
    gzclose(gz);
    return ok ? 1 : 0;
}
