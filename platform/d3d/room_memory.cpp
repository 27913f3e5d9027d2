#include "d3d/room_memory.h"

#include <atomic>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace vxd3d {
namespace {

std::atomic<size_t> mapped{0};

size_t WholePages(size_t bytes)
{
    static const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    return (bytes + page - 1) / page * page;
}

}  // namespace

void *TakeRoom(size_t bytes)
{
    if (bytes < kOwnMappingBytes)
        return ::operator new(bytes);
    const size_t size = WholePages(bytes);
    // Pages become resident as they are touched, as in the heap: a vector
    // holds up to twice what it uses.
    void *block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        throw std::bad_alloc();
    // A block comes for a vector that grows (its old contents are copied
    // into the first half) or for what recent frames used: that half is
    // made resident in one call rather than a page fault at a time.
#ifdef MADV_POPULATE_WRITE
    madvise(block, WholePages(bytes / 2), MADV_POPULATE_WRITE);  // older kernels refuse it
#endif
    mapped += size;
    return block;
}

void GiveRoom(void *block, size_t bytes)
{
    if (!block)
        return;
    if (bytes < kOwnMappingBytes) {
        ::operator delete(block);
        return;
    }
    const size_t size = WholePages(bytes);
    munmap(block, size);
    mapped -= size;
}

size_t MappedRoom() { return mapped.load(); }

}  // namespace vxd3d
