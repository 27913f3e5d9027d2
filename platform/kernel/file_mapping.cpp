// Read-only views of whole files. A view lives on after its mapping and
// file handles are closed, as on the platform.
#include <map>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kernel/file_handle.h"
#include "platform/kernel.h"

namespace vx::kernel {
namespace {

class MappingHandle : public KernelObject {
public:
    MappingHandle(int descriptor, size_t bytes) : fd(descriptor), size(bytes) {}
    ~MappingHandle() override { close(fd); }
    const int fd;
    const size_t size;
};

std::mutex &ViewsMutex()
{
    // Never destroyed: destructors of globals still come here at exit.
    static auto &m = *new std::mutex;
    return m;
}

std::map<const void *, size_t> &Views()
{
    // Never destroyed: destructors of globals still come here at exit.
    static auto &views = *new std::map<const void *, size_t>;
    return views;
}

} // namespace
} // namespace vx::kernel

using namespace vx::kernel;

HANDLE CreateFileMappingA(HANDLE file_handle, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD size_high, DWORD size_low,
                          LPCSTR)
{
    FileHandle *file = LookupAs<FileHandle>(file_handle);
    if (!file || protect != PAGE_READONLY) {
        SetLastError(file ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    struct stat st;
    if (fstat(file->fd, &st) != 0) {
        SetErrorFromErrno();
        return nullptr;
    }
    uint64_t wanted = (static_cast<uint64_t>(size_high) << 32) | size_low;
    uint64_t size = wanted ? wanted : static_cast<uint64_t>(st.st_size);
    // An empty file cannot be mapped, and a read-only mapping cannot grow it.
    if (size == 0 || size > static_cast<uint64_t>(st.st_size)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    int fd = dup(file->fd);
    if (fd < 0) {
        SetErrorFromErrno();
        return nullptr;
    }
    return new MappingHandle(fd, static_cast<size_t>(size));
}

LPVOID MapViewOfFile(HANDLE mapping_handle, DWORD access, DWORD offset_high, DWORD offset_low, size_t bytes)
{
    MappingHandle *mapping = LookupAs<MappingHandle>(mapping_handle);
    if (!mapping || access != FILE_MAP_READ || offset_high != 0 || offset_low != 0 ||
        (bytes != 0 && bytes > mapping->size)) {
        SetLastError(mapping ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    size_t length = bytes ? bytes : mapping->size;
    void *view = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, mapping->fd, 0);
    if (view == MAP_FAILED) {
        SetErrorFromErrno();
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(ViewsMutex());
    Views()[view] = length;
    return view;
}

BOOL UnmapViewOfFile(LPCVOID view)
{
    size_t length;
    {
        std::lock_guard<std::mutex> lock(ViewsMutex());
        auto found = Views().find(view);
        if (found == Views().end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        length = found->second;
        Views().erase(found);
    }
    munmap(const_cast<void *>(view), length);
    return TRUE;
}
