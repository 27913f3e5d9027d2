// Kernel handles: every HANDLE the layer gives out points to a
// KernelObject that stays registered until CloseHandle.
#pragma once

#include "platform/win32.h"

namespace vx::kernel {

class KernelObject {
public:
    KernelObject();
    virtual ~KernelObject();
    KernelObject(const KernelObject &) = delete;
    KernelObject &operator=(const KernelObject &) = delete;
};

// The live object behind a handle, or null for a closed or foreign one.
KernelObject *LookupHandle(HANDLE handle);

template <class T> T *LookupAs(HANDLE handle) { return dynamic_cast<T *>(LookupHandle(handle)); }

} // namespace vx::kernel
