// The icon handler object the shell creates for each APK or GPK file: it is
// given the file through IPersistFile::Load and asked for its icons through
// IExtractIconW. It can be aggregated.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include "DeraVezir.h"

namespace deravezir {

class CQelDeraVezir final : public IQelDeraVezir, public IPersistFile, public IExtractIconW {
public:
    // The class factory's CreateInstance.
    static HRESULT Create(IUnknown* outer, REFIID riid, void** object);

    // IUnknown of every interface: the outer object's when aggregated.
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IPersistFile
    STDMETHODIMP GetClassID(CLSID* classId) override;
    STDMETHODIMP IsDirty() override;
    STDMETHODIMP Load(LPCOLESTR fileName, DWORD mode) override;
    STDMETHODIMP Save(LPCOLESTR fileName, BOOL remember) override;
    STDMETHODIMP SaveCompleted(LPCOLESTR fileName) override;
    STDMETHODIMP GetCurFile(LPOLESTR* fileName) override;

    // IExtractIconW
    STDMETHODIMP GetIconLocation(UINT flags, LPWSTR iconFile, UINT iconFileChars, int* index,
                                 UINT* outFlags) override;
    STDMETHODIMP Extract(LPCWSTR file, UINT index, HICON* large, HICON* small, UINT sizes) override;

private:
    // The object's own identity, which an aggregating object holds and
    // which never delegates.
    struct Inner final : public IUnknown {
        CQelDeraVezir* self;
        STDMETHODIMP QueryInterface(REFIID riid, void** object) override;
        STDMETHODIMP_(ULONG) AddRef() override;
        STDMETHODIMP_(ULONG) Release() override;
    };

    explicit CQelDeraVezir(IUnknown* outer);
    ~CQelDeraVezir();
    void FinalConstruct();

    LONG refCount_ = 1;
    wchar_t fileName_[MAX_PATH] = {};
    int gpk_ = 0;
    unsigned fileId_ = 0;  // the loaded file's fast checksum, 0 until its location was asked
    Inner inner_;
    IUnknown* outer_;
};

}  // namespace deravezir
