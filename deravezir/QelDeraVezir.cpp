#include "QelDeraVezir.h"

#include "QelUtils.h"
#include "icon_producer.h"
#include "module.h"
#include "recent_icons.h"

#include <cwchar>
#include <new>

namespace deravezir {

namespace {

void HandOut(HICON icon, HICON* out) {
    if (out)
        *out = icon;
    else if (icon)
        DestroyIcon(icon);
}

}  // namespace

HRESULT CQelDeraVezir::Create(IUnknown* outer, REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer && !IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    CQelDeraVezir* created = new (std::nothrow) CQelDeraVezir(outer);
    if (!created) return E_OUTOFMEMORY;
    created->FinalConstruct();
    const HRESULT result = created->inner_.QueryInterface(riid, object);
    created->inner_.Release();
    return result;
}

CQelDeraVezir::CQelDeraVezir(IUnknown* outer) : outer_(outer ? outer : &inner_) {
    inner_.self = this;
    LockModule();
}

CQelDeraVezir::~CQelDeraVezir() {
    UnlockModule();
}

void CQelDeraVezir::FinalConstruct() { StartGdiplus(); }

HRESULT CQelDeraVezir::Inner::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown))
        *object = static_cast<IUnknown*>(this);
    else if (IsEqualIID(riid, IID_IQelDeraVezir))
        *object = static_cast<IQelDeraVezir*>(self);
    else if (IsEqualIID(riid, IID_IPersistFile))
        *object = static_cast<IPersistFile*>(self);
    else if (IsEqualIID(riid, IID_IExtractIconW))
        *object = static_cast<IExtractIconW*>(self);
    else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    static_cast<IUnknown*>(*object)->AddRef();
    return S_OK;
}

ULONG CQelDeraVezir::Inner::AddRef() { return InterlockedIncrement(&self->refCount_); }

ULONG CQelDeraVezir::Inner::Release() {
    const ULONG left = InterlockedDecrement(&self->refCount_);
    if (left == 0) delete self;
    return left;
}

HRESULT CQelDeraVezir::QueryInterface(REFIID riid, void** object) { return outer_->QueryInterface(riid, object); }

ULONG CQelDeraVezir::AddRef() { return outer_->AddRef(); }

ULONG CQelDeraVezir::Release() { return outer_->Release(); }

HRESULT CQelDeraVezir::GetClassID(CLSID*) { return E_NOTIMPL; }

HRESULT CQelDeraVezir::IsDirty() { return E_NOTIMPL; }

HRESULT CQelDeraVezir::Load(LPCOLESTR fileName, DWORD) {
    if (!fileName) return E_INVALIDARG;
    wcsncpy(fileName_, fileName, MAX_PATH - 1);
    fileName_[MAX_PATH - 1] = L'\0';
    fileId_ = 0;
    return S_OK;
}

HRESULT CQelDeraVezir::Save(LPCOLESTR, BOOL) { return E_NOTIMPL; }

HRESULT CQelDeraVezir::SaveCompleted(LPCOLESTR) { return E_NOTIMPL; }

HRESULT CQelDeraVezir::GetCurFile(LPOLESTR*) { return E_NOTIMPL; }

// The location names the package file itself: the shell keys its icons by
// location and index, so one shared location would give every package the
// first package's icon. The shell asks at every repaint; a file unchanged
// since this process last looked into it is not opened as an archive again.
HRESULT CQelDeraVezir::GetIconLocation(UINT, LPWSTR iconFile, UINT iconFileChars, int* index, UINT* outFlags) {
    const unsigned fileId = QelUtilsBase::CalcFileCrcFast(fileName_);
    int kind = RecentKind(fileName_, fileId);
    if (kind == 0) {
        kind = QelUtilsGpk::IsApkOrGpkFile(fileName_);
        RememberKind(fileName_, fileId, kind);
    }
    if (kind <= 0) return S_FALSE;
    fileId_ = fileId;
    gpk_ = kind == 2 ? 1 : 0;
    if (iconFile && iconFileChars > 0) {
        wcsncpy(iconFile, fileName_, iconFileChars - 1);
        iconFile[iconFileChars - 1] = L'\0';
    }
    if (index) *index = 0;
    if (outFlags) *outFlags = GIL_NOTFILENAME | GIL_DONTCACHE;
    return S_OK;
}

// The requested sizes are not used: the icons are always 96 and 48 pixels.
// S_FALSE, when no icon could be made at all, lets the shell draw its own.
HRESULT CQelDeraVezir::Extract(LPCWSTR, UINT, HICON* large, HICON* small, UINT) {
    HICON largeIcon = nullptr, smallIcon = nullptr;
    const unsigned fileId = fileId_ ? fileId_ : QelUtilsBase::CalcFileCrcFast(fileName_);
    if (!ProduceIconsFromPackage(fileName_, gpk_, fileId, &largeIcon, &smallIcon))
        LoadFallbackIcons(fileName_, gpk_, &largeIcon, &smallIcon);
    const bool given = (large && largeIcon) || (small && smallIcon);
    HandOut(largeIcon, large);
    HandOut(smallIcon, small);
    return given ? S_OK : S_FALSE;
}

}  // namespace deravezir
