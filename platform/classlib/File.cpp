/*
 * Wraps a Win32 file handle and turns failed system calls into exceptions that carry a portable
 * cause, the system error and the file name. Open translates the flag bits into CreateFileW
 * arguments and reports failure through its result, while the opening constructor and the transfer
 * functions throw. INVALID_HANDLE_VALUE marks a closed file, and closing, aborting and flushing
 * all accept that state.
 */
#include "File.h"

// Several system errors share one cause, so the original code is kept beside it in the exception;
// codes not listed become genericException.
int CFileException::CauseFromOsError(LONG osError) {
    switch (osError) {
        case ERROR_SUCCESS: return none;
        case ERROR_FILE_NOT_FOUND: return fileNotFound;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME: return badPath;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return accessDenied;
        case ERROR_HANDLE_EOF: return endOfFile;
        case ERROR_DISK_FULL: return diskFull;
        default: return genericException;
    }
}

CString CFileException::GetErrorMessage() const {
    CString text;
    text.Format(L"file error %d (system error %ld): %s", m_cause, static_cast<long>(m_lOsError),
                m_strFileName.GetString());
    return text;
}

CFile::CFile(LPCWSTR fileName, UINT openFlags) : m_hFile(INVALID_HANDLE_VALUE) {
    CFileException error;
    // A throw here skips the destructor, which loses nothing because a failed Open leaves no
    // handle.
    if (!Open(fileName, openFlags, &error)) throw error;
}

CFile::~CFile() { Abort(); }

BOOL CFile::Open(LPCWSTR fileName, UINT openFlags, CFileException* error) {
    // Reopening first drops the file held so far, even if the new open then fails.
    Abort();
    m_strFileName = fileName;
    DWORD access = GENERIC_READ;
    // The low two bits select the access; modeRead is 0, so it matches no case and keeps
    // GENERIC_READ.
    switch (openFlags & 3) {
        case modeWrite: access = GENERIC_WRITE; break;
        case modeReadWrite: access = GENERIC_READ | GENERIC_WRITE; break;
    }
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    // The sharing modes are values within this mask, not separate bits: shareDenyRead is 0x30,
    // which contains the bits of 0x10 and 0x20. With shareDenyNone or no sharing flag, both kinds
    // of sharing stay allowed.
    switch (openFlags & 0x70) {
        case shareExclusive: share = 0; break;
        case shareDenyWrite: share = FILE_SHARE_READ; break;
        case shareDenyRead: share = FILE_SHARE_WRITE; break;
    }
    DWORD disposition = OPEN_EXISTING;
    // modeCreate alone empties an existing file; with modeNoTruncate its content is kept and a
    // missing file is still created. Without modeCreate the file must exist.
    if (openFlags & modeCreate) disposition = (openFlags & modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;
    m_hFile = CreateFileW(fileName, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_hFile != INVALID_HANDLE_VALUE) return TRUE;
    if (error) {
        const LONG os = static_cast<LONG>(GetLastError());
        *error = CFileException(CFileException::CauseFromOsError(os), os, fileName);
    }
    return FALSE;
}

void CFile::ThrowLastError() const {
    // Must run straight after the failed call, since another system call may replace the last
    // error.
    const LONG os = static_cast<LONG>(GetLastError());
    throw CFileException(CFileException::CauseFromOsError(os), os, m_strFileName);
}

// Returns fewer bytes than asked near the end of the file and 0 at the end; neither throws.
UINT CFile::Read(void* buffer, UINT count) {
    DWORD got = 0;
    if (count && !ReadFile(m_hFile, buffer, count, &got, nullptr)) ThrowLastError();
    return got;
}

void CFile::Write(const void* buffer, UINT count) {
    DWORD written = 0;
    if (count && (!WriteFile(m_hFile, buffer, count, &written, nullptr) || written != count)) {
        // A short write may leave no system error. Without this substitute the exception would
        // carry the cause none.
        if (written != count && GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_DISK_FULL);
        ThrowLastError();
    }
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from) {
    LARGE_INTEGER distance, position;
    distance.QuadPart = offset;
    if (!SetFilePointerEx(m_hFile, distance, &position, from)) ThrowLastError();
    return static_cast<ULONGLONG>(position.QuadPart);
}

ULONGLONG CFile::GetLength() const {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(m_hFile, &size)) ThrowLastError();
    return static_cast<ULONGLONG>(size.QuadPart);
}

ULONGLONG CFile::GetPosition() const {
    LARGE_INTEGER zero{}, position;
    // Moving by zero from the current position reports it without changing it.
    if (!SetFilePointerEx(m_hFile, zero, &position, FILE_CURRENT)) ThrowLastError();
    return static_cast<ULONGLONG>(position.QuadPart);
}

void CFile::Flush() {
    if (m_hFile != INVALID_HANDLE_VALUE && !FlushFileBuffers(m_hFile)) ThrowLastError();
}

void CFile::Close() {
    if (m_hFile == INVALID_HANDLE_VALUE) return;
    HANDLE file = m_hFile;
    // Cleared before the handle is closed, so that if the close fails and throws, the destructor
    // does not close the same handle again.
    m_hFile = INVALID_HANDLE_VALUE;
    if (!CloseHandle(file)) ThrowLastError();
}

void CFile::Abort() {
    if (m_hFile != INVALID_HANDLE_VALUE) CloseHandle(m_hFile);
    m_hFile = INVALID_HANDLE_VALUE;
}
