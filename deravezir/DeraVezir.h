// Identity of the shell icon extension: its class, its custom interface and
// its type library (identifiers generated from DeraVezir.idl), and the names
// it registers.
#pragma once

#include <windows.h>
#include <unknwn.h>

extern "C" {
extern const IID LIBID_DeraVezirLib;
extern const IID IID_IQelDeraVezir;
extern const CLSID CLSID_QelDeraVezir;
}

// The class's own interface; it adds nothing to IUnknown.
struct IQelDeraVezir : public IUnknown {};

namespace deravezir {

const wchar_t kClassName[] = L"QelDeraVezir Class";
const wchar_t kProgId[] = L"DeraVezir.QelDeraVezir.1";
const wchar_t kVersionIndependentProgId[] = L"DeraVezir.QelDeraVezir";
const wchar_t kAppId[] = L"{468C2AAB-7A3A-42B6-8DE2-583C8C284370}";
const wchar_t kAppName[] = L"DeraVezir";
const wchar_t kAppModuleName[] = L"DeraVezir.DLL";

}  // namespace deravezir
