/*
 * Hands COM a single static factory whose CreateInstance makes the icon handler objects. The
 * factory keeps no count of its own: its references and LockServer both go to the module's lock,
 * so each AddRef needs its Release.
 */
#include "class_factory.h"

#include "QelDeraVezir.h"
#include "module.h"

namespace deravezir {

HRESULT ClassFactory::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
        *object = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG ClassFactory::AddRef() {
    // The returned 2, like Release's 1, is fixed and says nothing about the references held.
    LockModule();
    return 2;
}

ULONG ClassFactory::Release() {
    UnlockModule();
    return 1;
}

HRESULT ClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** object) {
    return CQelDeraVezir::Create(outer, riid, object);
}

HRESULT ClassFactory::LockServer(BOOL lock) {
    if (lock)
        LockModule();
    else
        UnlockModule();
    return S_OK;
}

ClassFactory& TheClassFactory() {
    static ClassFactory factory;
    return factory;
}

}  // namespace deravezir
