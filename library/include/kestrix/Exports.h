#pragma once
// The four exports of the library file, plain extern "C" symbols, as an
// in-process component server has them.
#include "kestrix/Api.h"
#include "platform/com.h"

#if defined(_WIN32)
// Windows: the system declares them (objbase.h, STDAPI) with its own GUID and
// HRESULT; kestrix.dll exports them through kestrix.def.
#else
extern "C" {
// The class factory of a built class (IClassFactory); any other class id gives
// CLASS_E_CLASSNOTAVAILABLE and creates nothing.
KESTRIX_API platform::HRESULT DllGetClassObject(const platform::Guid& clsid, const platform::Guid& iid, void** out);
// S_OK when no object or class factory of the library is alive and no server
// lock is held; S_FALSE otherwise.
KESTRIX_API platform::HRESULT DllCanUnloadNow();
// Writes the library's registration (classes, ProgIDs, interfaces, type
// library) into the registry as one transaction; SELFREG_E_CLASS when the
// registry refuses it.
KESTRIX_API platform::HRESULT DllRegisterServer();
// Removes all of it (for all six class ids); S_OK also when nothing was there.
KESTRIX_API platform::HRESULT DllUnregisterServer();
}
#endif
