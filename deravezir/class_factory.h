// The class factory of the one class; every reference to it locks the module.
#pragma once

#include <windows.h>
#include <unknwn.h>

namespace deravezir {

class ClassFactory final : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** object) override;
    STDMETHODIMP LockServer(BOOL lock) override;
};

// The process's one factory.
ClassFactory& TheClassFactory();

}  // namespace deravezir
