// The base of every interface object (see platform/win32.h for why it is
// defined here).
#include "platform/win32.h"

HRESULT IUnknown::QueryInterface(REFIID, void **out)
{
    if (out)
        *out = nullptr;
    return E_NOINTERFACE;
}

ULONG IUnknown::AddRef() { return ++ref_count_; }

ULONG IUnknown::Release()
{
    const ULONG left = --ref_count_;
    if (left == 0)
        delete this;
    return left;
}

IUnknown::~IUnknown() = default;
