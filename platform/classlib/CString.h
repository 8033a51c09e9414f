// The class library's text type: one pointer to the characters, preceded in
// the same heap block by a reference count, the length and the capacity.
// Copies share the block until one of them is changed. Blocks come from the
// C run-time's heap, which every module of the product shares, so a text made
// in one module may be released in another; this header needs nothing else
// of the class library, so any module can carry it.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <type_traits>

namespace classlib_detail {

// Sits directly before the first character. Head() finds it by stepping back one header from the
// character pointer, so its size and layout must be the same in each module that exchanges texts.
struct StringHeader {
    // Negative for the shared empty text, which is never freed.
    volatile LONG refs;
    // Length and capacity count characters without the terminator, for which Allocate adds one
    // more.
    int length;
    int capacity;
};

inline int Length(const wchar_t* s) { return s ? static_cast<int>(wcslen(s)) : 0; }
inline int Length(const char* s) { return s ? static_cast<int>(strlen(s)) : 0; }
inline int CompareText(const wchar_t* a, const wchar_t* b) { return wcscmp(a, b); }
inline int CompareText(const char* a, const char* b) { return strcmp(a, b); }
inline int CompareTextNoCase(const wchar_t* a, const wchar_t* b) { return _wcsicmp(a, b); }
inline int CompareTextNoCase(const char* a, const char* b) { return _stricmp(a, b); }
inline void UpperInPlace(wchar_t* s, int n) { if (n > 0) CharUpperBuffW(s, static_cast<DWORD>(n)); }
inline void UpperInPlace(char* s, int n) { if (n > 0) CharUpperBuffA(s, static_cast<DWORD>(n)); }
inline void LowerInPlace(wchar_t* s, int n) { if (n > 0) CharLowerBuffW(s, static_cast<DWORD>(n)); }
inline void LowerInPlace(char* s, int n) { if (n > 0) CharLowerBuffA(s, static_cast<DWORD>(n)); }
// The C run-time's own formatters: %s takes the text type of the format, as
// every caller of the class library expects.
inline int FormattedLength(const wchar_t* f, va_list a) { return _vscwprintf(f, a); }
inline int FormattedLength(const char* f, va_list a) { return _vscprintf(f, a); }
inline void FormatInto(wchar_t* out, int n, const wchar_t* f, va_list a) { _vsnwprintf(out, n, f, a); }
inline void FormatInto(char* out, int n, const char* f, va_list a) { _vsnprintf(out, n, f, a); }
inline bool IsSpace(wchar_t c) { return iswspace(c) != 0; }
// A fixed set: the blank and codes 9 to 13. It does not depend on the locale, and negative char
// values are simply not spaces.
inline bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Number of characters the other text type needs; the conversion uses the
// ANSI code page, as the class library's mixed-type constructors do.
inline int ConvertedLength(const char* s, int n) {
    // With an explicit count the API neither expects nor counts a terminator; SetLength writes it
    // after the conversion.
    return n ? MultiByteToWideChar(CP_ACP, 0, s, n, nullptr, 0) : 0;
}
inline int ConvertedLength(const wchar_t* s, int n) {
    return n ? WideCharToMultiByte(CP_ACP, 0, s, n, nullptr, 0, nullptr, nullptr) : 0;
}
inline void ConvertInto(wchar_t* out, int outLen, const char* s, int n) {
    MultiByteToWideChar(CP_ACP, 0, s, n, out, outLen);
}
inline void ConvertInto(char* out, int outLen, const wchar_t* s, int n) {
    WideCharToMultiByte(CP_ACP, 0, s, n, out, outLen, nullptr, nullptr);
}

}  // namespace classlib_detail

// The object is nothing but the pointer to its characters, which is never null: an empty text
// points at a shared static block. Reading and copying leave the block alone. A change goes
// through PrepareWrite, which guarantees a block of its own, and ends with SetLength, which
// records the length and writes the terminator. Code that writes through m_pszData without the
// first step would alter the other texts sharing the block.
template <typename Ch>
class CStringT {
    using Header = classlib_detail::StringHeader;
    using Other = typename std::conditional<sizeof(Ch) == 1, wchar_t, char>::type;

public:
    using XCHAR = Ch;

    CStringT() : m_pszData(EmptyData()) {}
    CStringT(const CStringT& other) : m_pszData(other.m_pszData) { AddRef(); }
    // The source is left with the empty text, so it can still be used and destroyed.
    CStringT(CStringT&& other) noexcept : m_pszData(other.m_pszData) { other.m_pszData = EmptyData(); }
    // The pointer must be valid before Assign runs, because Assign looks at the current block and
    // releases it.
    CStringT(const Ch* text) : m_pszData(EmptyData()) { Assign(text, classlib_detail::Length(text)); }
    CStringT(const Ch* text, int length) : m_pszData(EmptyData()) { Assign(text, length); }
    CStringT(Ch ch, int repeat = 1) : m_pszData(EmptyData()) {
        if (repeat <= 0) return;
        Ch* p = PrepareWrite(repeat, false);
        for (int i = 0; i < repeat; ++i) p[i] = ch;
        SetLength(repeat);
    }
    // Mixed-type construction converts through the ANSI code page.
    CStringT(const Other* text) : m_pszData(EmptyData()) { AssignOther(text, classlib_detail::Length(text)); }
    CStringT(const CStringT<Other>& other) : m_pszData(EmptyData()) {
        AssignOther(other.GetString(), other.GetLength());
    }
    ~CStringT() { Release(m_pszData); }

    CStringT& operator=(const CStringT& other) {
        // Equal pointers mean that the block is already shared or that the text is assigned to
        // itself; the count is then right as it is.
        if (m_pszData != other.m_pszData) {
            Ch* old = m_pszData;
            m_pszData = other.m_pszData;
            AddRef();
            Release(old);
        }
        return *this;
    }
    CStringT& operator=(CStringT&& other) noexcept {
        if (this != &other) {
            Release(m_pszData);
            m_pszData = other.m_pszData;
            other.m_pszData = EmptyData();
        }
        return *this;
    }
    CStringT& operator=(const Ch* text) {
        Assign(text, classlib_detail::Length(text));
        return *this;
    }
    CStringT& operator=(const Other* text) {
        AssignOther(text, classlib_detail::Length(text));
        return *this;
    }
    CStringT& operator=(Ch ch) {
        Assign(&ch, 1);
        return *this;
    }

    int GetLength() const { return Head(m_pszData)->length; }
    bool IsEmpty() const { return GetLength() == 0; }
    // Gives up only this object's share; other texts using the block keep their characters.
    void Empty() {
        Release(m_pszData);
        m_pszData = EmptyData();
    }
    // The pointer holds only until the text is next changed or destroyed, since either can free
    // the block.
    const Ch* GetString() const { return m_pszData; }
    operator const Ch*() const { return m_pszData; }
    Ch GetAt(int index) const { return m_pszData[index]; }
    Ch operator[](int index) const { return m_pszData[index]; }
    void SetAt(int index, Ch ch) {
        if (index < 0 || index >= GetLength()) return;
        PrepareWrite(GetLength(), true)[index] = ch;
    }

    CStringT& Append(const Ch* text, int length) {
        if (length <= 0) return *this;
        const int old = GetLength();
        if (text >= m_pszData && text <= m_pszData + old) {
            // Appending a piece of itself: keep the source alive while growing.
            CStringT keep(*this);
            // While keep shares the heap block, PrepareWrite must build a new one and cannot free
            // the characters that text points to. Appending "abc" to itself asks for 6 characters,
            // gets a block for 9 and copies the second half from the old one.
            Ch* p = PrepareWrite(old + length, true);
            memcpy(p + old, keep.m_pszData + (text - keep.m_pszData), length * sizeof(Ch));
        } else {
            Ch* p = PrepareWrite(old + length, true);
            memcpy(p + old, text, length * sizeof(Ch));
        }
        SetLength(old + length);
        return *this;
    }
    CStringT& operator+=(const CStringT& s) { return Append(s.m_pszData, s.GetLength()); }
    CStringT& operator+=(const Ch* s) { return Append(s, classlib_detail::Length(s)); }
    CStringT& operator+=(Ch ch) { return Append(&ch, 1); }
    void AppendChar(Ch ch) { Append(&ch, 1); }

    friend CStringT operator+(const CStringT& a, const CStringT& b) { CStringT r(a); r += b; return r; }
    friend CStringT operator+(const CStringT& a, const Ch* b) { CStringT r(a); r += b; return r; }
    friend CStringT operator+(const Ch* a, const CStringT& b) { CStringT r(a); r += b; return r; }
    friend CStringT operator+(const CStringT& a, Ch b) { CStringT r(a); r += b; return r; }
    friend CStringT operator+(Ch a, const CStringT& b) { CStringT r(a); r += b; return r; }

    // A null argument counts as the empty text. The comparison ends at the first zero character.
    int Compare(const Ch* other) const { return classlib_detail::CompareText(m_pszData, other ? other : EmptyData()); }
    int CompareNoCase(const Ch* other) const {
        return classlib_detail::CompareTextNoCase(m_pszData, other ? other : EmptyData());
    }
    // Compares the full lengths, characters after an embedded zero included. The pointer versions
    // and the ordering operators go through Compare and stop at such a zero.
    friend bool operator==(const CStringT& a, const CStringT& b) {
        return a.GetLength() == b.GetLength() && memcmp(a.m_pszData, b.m_pszData, a.GetLength() * sizeof(Ch)) == 0;
    }
    friend bool operator==(const CStringT& a, const Ch* b) { return a.Compare(b) == 0; }
    friend bool operator==(const Ch* a, const CStringT& b) { return b.Compare(a) == 0; }
    friend bool operator!=(const CStringT& a, const CStringT& b) { return !(a == b); }
    friend bool operator!=(const CStringT& a, const Ch* b) { return !(a == b); }
    friend bool operator!=(const Ch* a, const CStringT& b) { return !(b == a); }
    friend bool operator<(const CStringT& a, const CStringT& b) { return a.Compare(b) < 0; }
    friend bool operator>(const CStringT& a, const CStringT& b) { return a.Compare(b) > 0; }

    // -1 when not found.
    int Find(Ch ch, int start = 0) const {
        for (int i = start < 0 ? 0 : start; i < GetLength(); ++i)
            if (m_pszData[i] == ch) return i;
        return -1;
    }
    int Find(const Ch* sub, int start = 0) const {
        const int n = classlib_detail::Length(sub), len = GetLength();
        if (start < 0) start = 0;
        // Testing i + n against the length keeps memcmp inside the text. An empty sub matches at
        // start itself, as long as start is not past the end.
        for (int i = start; i + n <= len; ++i)
            if (memcmp(m_pszData + i, sub, n * sizeof(Ch)) == 0) return i;
        return -1;
    }
    int ReverseFind(Ch ch) const {
        for (int i = GetLength() - 1; i >= 0; --i)
            if (m_pszData[i] == ch) return i;
        return -1;
    }
    // The set must be a terminated text and not null, as it is read without a test.
    int FindOneOf(const Ch* set) const {
        for (int i = 0; i < GetLength(); ++i)
            for (const Ch* s = set; *s; ++s)
                if (m_pszData[i] == *s) return i;
        return -1;
    }

    CStringT Mid(int first) const { return Mid(first, GetLength() - first); }
    // Out-of-range arguments are clamped. For "abcdef", Mid(4, 10) gives "ef", Mid(9, 1) gives an
    // empty text, and Mid(-2, 3) gives "abc", because a negative start moves to 0 without
    // shortening the count.
    CStringT Mid(int first, int count) const {
        const int len = GetLength();
        if (first < 0) first = 0;
        if (first > len) first = len;
        if (count < 0) count = 0;
        if (count > len - first) count = len - first;
        return CStringT(m_pszData + first, count);
    }
    CStringT Left(int count) const { return Mid(0, count); }
    CStringT Right(int count) const {
        if (count < 0) count = 0;
        return count >= GetLength() ? *this : Mid(GetLength() - count, count);
    }

    CStringT& MakeUpper() {
        // The arguments may be evaluated in either order: PrepareWrite keeps the characters, so
        // the length is the same before and after it.
        classlib_detail::UpperInPlace(PrepareWrite(GetLength(), true), GetLength());
        return *this;
    }
    CStringT& MakeLower() {
        classlib_detail::LowerInPlace(PrepareWrite(GetLength(), true), GetLength());
        return *this;
    }
    CStringT& TrimLeft() {
        int i = 0;
        while (i < GetLength() && classlib_detail::IsSpace(m_pszData[i])) ++i;
        // Assigned only when there is something to cut, so a text without leading space keeps
        // sharing its block.
        if (i) *this = Mid(i);
        return *this;
    }
    CStringT& TrimRight() {
        int n = GetLength();
        while (n > 0 && classlib_detail::IsSpace(m_pszData[n - 1])) --n;
        if (n != GetLength()) *this = Left(n);
        return *this;
    }
    CStringT& Trim() { return TrimRight().TrimLeft(); }

    // Number of replacements.
    int Replace(const Ch* oldText, const Ch* newText) {
        const int n = classlib_detail::Length(oldText);
        if (n == 0) return 0;
        // The result is built apart and the search goes on behind each match in the old text, so
        // inserted text is not searched again. Replacing "X" by "XX" in "aXbX" gives "aXXbXX" and
        // returns 2. Without a match the text stays as it was, block included.
        CStringT result;
        int count = 0, from = 0, at;
        while ((at = Find(oldText, from)) >= 0) {
            result.Append(m_pszData + from, at - from);
            result += newText;
            from = at + n;
            ++count;
        }
        if (count) {
            result.Append(m_pszData + from, GetLength() - from);
            *this = result;
        }
        return count;
    }
    int Replace(Ch oldCh, Ch newCh) {
        int count = 0;
        for (int i = 0; i < GetLength(); ++i)
            if (m_pszData[i] == oldCh) {
                // The first hit separates a shared block; for later hits PrepareWrite just returns
                // the same pointer.
                PrepareWrite(GetLength(), true)[i] = newCh;
                ++count;
            }
        return count;
    }
    int Remove(Ch ch) {
        CStringT result;
        for (int i = 0; i < GetLength(); ++i)
            if (m_pszData[i] != ch) result += m_pszData[i];
        const int removed = GetLength() - result.GetLength();
        if (removed) *this = result;
        return removed;
    }
    int Insert(int index, const Ch* text) {
        // The index is clamped to the text, and the new text is complete before the old one is
        // given up, so the inserted piece may come from this text.
        if (index < 0) index = 0;
        if (index > GetLength()) index = GetLength();
        *this = Left(index) + text + Mid(index);
        return GetLength();
    }
    int Delete(int index, int count = 1) {
        // Deleting 2 characters at index 1 of "abcdef" joins "a" and "def". Arguments outside the
        // text change nothing.
        if (index >= 0 && count > 0 && index < GetLength()) *this = Left(index) + Mid(index + count);
        return GetLength();
    }

    // Formats in two passes, one to measure and one to write. The measuring pass uses a copy
    // because a va_list cannot be read twice. Arguments must not point into this text, whose block
    // PrepareWrite may free or reuse before they are read. A formatting error and an empty result
    // both leave an empty text.
    void FormatV(const Ch* format, va_list args) {
        va_list copy;
        va_copy(copy, args);
        const int n = classlib_detail::FormattedLength(format, copy);
        va_end(copy);
        if (n <= 0) {
            Empty();
            return;
        }
        Ch* p = PrepareWrite(n, false);
        classlib_detail::FormatInto(p, n + 1, format, args);
        SetLength(n);
    }
    void Format(const Ch* format, ...) {
        va_list args;
        va_start(args, format);
        FormatV(format, args);
        va_end(args);
    }
    void AppendFormat(const Ch* format, ...) {
        // Formatted into a text of its own, so the arguments may point into this one, which
        // changes only afterwards.
        CStringT piece;
        va_list args;
        va_start(args, format);
        piece.FormatV(format, args);
        va_end(args);
        *this += piece;
    }

    // Room for at least minLength characters, unshared; ReleaseBuffer sets the
    // length (-1: up to the terminator).
    Ch* GetBuffer(int minLength = 0) {
        const int len = GetLength();
        Ch* p = PrepareWrite(minLength > len ? minLength : len, true);
        return p;
    }
    Ch* GetBufferSetLength(int length) {
        Ch* p = GetBuffer(length);
        // The length counts at once, although characters beyond the old text have no defined value
        // until the caller writes them.
        SetLength(length);
        return p;
    }
    void ReleaseBuffer(int newLength = -1) {
        // The shared empty block must not be written to. After GetBuffer the text has its own
        // block, so this applies to calls without one.
        if (Head(m_pszData)->refs < 0) return;
        const int cap = Head(m_pszData)->capacity;
        if (newLength < 0) {
            // The search stops at the capacity, so a buffer filled to the last character needs no
            // terminator of its own.
            newLength = 0;
            while (newLength < cap && m_pszData[newLength]) ++newLength;
        }
        SetLength(newLength > cap ? cap : newLength);
    }

    BOOL LoadString(UINT id) {
        HMODULE module = GetModuleHandleW(nullptr);
        const wchar_t* res = nullptr;
        // With a buffer size of 0, LoadStringW stores a pointer to the resource itself. Those
        // characters have no terminator, so the returned count n must be used. The resource comes
        // from the program's executable, not from a library that calls this.
        const int n = ::LoadStringW(module, id, reinterpret_cast<LPWSTR>(&res), 0);
        if (n <= 0) {
            Empty();
            return FALSE;
        }
        *this = CStringT<wchar_t>(res, n);
        return TRUE;
    }

    // A new BSTR of the text; the caller frees it.
    BSTR AllocSysString() const {
        CStringT<wchar_t> wide(*this);
        return SysAllocStringLen(wide.GetString(), static_cast<UINT>(wide.GetLength()));
    }

private:
    template <typename> friend class CStringT;

    static Header* Head(Ch* data) { return reinterpret_cast<Header*>(data) - 1; }
    // Each module that includes this header has its own copy of this block. It is therefore
    // recognised by its negative count, never by its address.
    static Ch* EmptyData() {
        static struct {
            Header header;
            Ch zero[2];
        } empty = {{-1, 0, 0}, {0, 0}};
        return empty.zero;
    }
    void AddRef() {
        // Interlocked, because texts in different threads may share a block. This protects the
        // count only, not one text object used by two threads.
        if (Head(m_pszData)->refs >= 0) InterlockedIncrement(&Head(m_pszData)->refs);
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
    // The shared empty text is never freed (its count is negative).
    static void Release(Ch* data) {
        Header* h = Head(data);
        if (h->refs >= 0 && InterlockedDecrement(&h->refs) == 0) free(h);
    }
#pragma GCC diagnostic pop
    static Ch* Allocate(int capacity) {
        auto* h = static_cast<Header*>(malloc(sizeof(Header) + (capacity + 1) * sizeof(Ch)));
        // Ends the program when memory runs out, so callers use the result without a test.
        if (!h) abort();
        h->refs = 1;
        h->length = 0;
        h->capacity = capacity;
        Ch* data = reinterpret_cast<Ch*>(h + 1);
        data[0] = 0;
        return data;
    }
    // An unshared block with room for length characters; keep copies the
    // current characters into it.
    Ch* PrepareWrite(int length, bool keep) {
        Header* h = Head(m_pszData);
        if (h->refs == 1 && h->capacity >= length) return m_pszData;
        int capacity = length;
        // Growing a heap block adds half as spare room, so repeated appends do not reallocate each
        // time: 6 characters needed in a block for 3 give a capacity of 9. A first allocation, or
        // a copy of a shared block that is large enough, gets exactly the length asked for.
        if (h->refs >= 0 && length > h->capacity) capacity = length + length / 2;
        Ch* fresh = Allocate(capacity);
        const int old = h->length < length ? h->length : length;
        if (keep && old) memcpy(fresh, m_pszData, old * sizeof(Ch));
        Head(fresh)->length = keep ? old : 0;
        fresh[Head(fresh)->length] = 0;
        // Released only after the copy, since this may free the characters just copied.
        Release(m_pszData);
        m_pszData = fresh;
        return fresh;
    }
    // The length must not exceed the capacity, because the terminator is written right behind it.
    void SetLength(int length) {
        if (Head(m_pszData)->refs < 0) return;
        Head(m_pszData)->length = length;
        m_pszData[length] = 0;
    }
    void Assign(const Ch* text, int length) {
        if (length <= 0 || !text) {
            Empty();
            return;
        }
        if (text >= m_pszData && text <= m_pszData + GetLength()) {
            // The source lies in this text's own block, which PrepareWrite could free or
            // overwrite, so it is copied out first.
            CStringT copy(text, length);
            *this = copy;
            return;
        }
        memcpy(PrepareWrite(length, false), text, length * sizeof(Ch));
        SetLength(length);
    }
    void AssignOther(const Other* text, int length) {
        const int n = classlib_detail::ConvertedLength(text, length);
        if (n <= 0) {
            Empty();
            return;
        }
        classlib_detail::ConvertInto(PrepareWrite(n, false), n, text, length);
        SetLength(n);
    }

    Ch* m_pszData;
};

using CStringW = CStringT<wchar_t>;
using CStringA = CStringT<char>;
using CString = CStringW;

static_assert(sizeof(CString) == sizeof(void*), "records lay a text out as one pointer");
