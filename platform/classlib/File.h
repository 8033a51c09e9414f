// Exceptions and the file class of the class library. Exceptions are thrown
// by value and caught by reference; none ever leaves the module that threw it.
#pragma once

#include "CString.h"

#include <windows.h>

class CException {
public:
    virtual ~CException() = default;
    // The reason as text, for diagnostics.
    virtual CString GetErrorMessage() const = 0;
};

class CFileException : public CException {
public:
    enum Cause { none = 0, genericException, fileNotFound, badPath, accessDenied, endOfFile, diskFull };
    CFileException(int cause = none, LONG osError = 0, LPCWSTR fileName = nullptr)
        : m_cause(cause), m_lOsError(osError), m_strFileName(fileName) {}
    CString GetErrorMessage() const override;

    int m_cause;
    LONG m_lOsError;
    CString m_strFileName;

    static int CauseFromOsError(LONG osError);
};

class CMemoryException : public CException {
public:
    CString GetErrorMessage() const override { return L"out of memory"; }
};

class CFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareDenyNone = 0x0040,
        shareDenyRead = 0x0030,
        shareDenyWrite = 0x0020,
        shareExclusive = 0x0010,
        modeNoTruncate = 0x2000,
        modeCreate = 0x1000,
        typeBinary = 0x8000,
    };
    enum SeekPosition { begin = FILE_BEGIN, current = FILE_CURRENT, end = FILE_END };

    CFile() : m_hFile(INVALID_HANDLE_VALUE) {}
    // Throws CFileException when the file cannot be opened.
    CFile(LPCWSTR fileName, UINT openFlags);
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // FALSE with the reason in error (when given) instead of throwing.
    virtual BOOL Open(LPCWSTR fileName, UINT openFlags, CFileException* error = nullptr);
    // The functions below throw CFileException on failure.
    virtual UINT Read(void* buffer, UINT count);
    virtual void Write(const void* buffer, UINT count);
    virtual ULONGLONG Seek(LONGLONG offset, UINT from);
    ULONGLONG SeekToEnd() { return Seek(0, end); }
    void SeekToBegin() { Seek(0, begin); }
    virtual ULONGLONG GetLength() const;
    virtual ULONGLONG GetPosition() const;
    virtual void Flush();
    virtual void Close();
    // Closes without throwing.
    virtual void Abort();

    HANDLE m_hFile;
    CString GetFilePath() const { return m_strFileName; }

protected:
    [[noreturn]] void ThrowLastError() const;
    CString m_strFileName;
};
