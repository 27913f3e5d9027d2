/*
 * Keeps a set of live KernelObjects, filled by their constructor and emptied by their destructor,
 * so every HANDLE is checked by membership before use; CloseHandle deletes only what LookupHandle
 * finds. The last error is kept per thread.
 */
#include "kernel/kernel_object.h"

#include <mutex>
#include <unordered_set>

#include "platform/kernel.h"

namespace vx::kernel {
namespace {

std::mutex &RegistryMutex()
{
    // Never destroyed: destructors of globals still come here at exit.
    static auto &m = *new std::mutex;
    return m;
}

std::unordered_set<KernelObject *> &Registry()
{
    // Never destroyed: destructors of globals still come here at exit.
    static auto &live = *new std::unordered_set<KernelObject *>;
    return live;
}

} // namespace

KernelObject::KernelObject()
{
    std::lock_guard<std::mutex> lock(RegistryMutex());
    Registry().insert(this);
}

KernelObject::~KernelObject()
{
    std::lock_guard<std::mutex> lock(RegistryMutex());
    Registry().erase(this);
}

KernelObject *LookupHandle(HANDLE handle)
{
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return nullptr;
    std::lock_guard<std::mutex> lock(RegistryMutex());
    auto *object = static_cast<KernelObject *>(handle);
    // The pointer is only compared, never followed, until it is found in the set.
    return Registry().count(object) ? object : nullptr;
}

} // namespace vx::kernel

namespace {
thread_local DWORD last_error = 0;
}

DWORD GetLastError() { return last_error; }
void SetLastError(DWORD code) { last_error = code; }

BOOL CloseHandle(HANDLE object)
{
    vx::kernel::KernelObject *live = vx::kernel::LookupHandle(object);
    if (!live) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    delete live;
    return TRUE;
}
