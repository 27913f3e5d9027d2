#include "d3d/room_memory.h"

#include <atomic>
#include <cstdint>
#include <malloc.h>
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

void MakeResident(void *block, size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    // Whole pages only: the partial ones at the ends are in use already.
    static const uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE);
    const uintptr_t from = (reinterpret_cast<uintptr_t>(block) + page - 1) / page * page;
    const uintptr_t to = (reinterpret_cast<uintptr_t>(block) + bytes) / page * page;
    if (to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_WRITE);  // older kernels refuse it
#else
    (void)block;
    (void)bytes;
#endif
}

void KeepHeapTopResident()
{
    // From the first frame on the heap grows kHeapTopPad at a time; the
    // pages it has not handed out yet are made resident once, in one call,
    // so that the frame which first needs them does not take a page fault
    // for each (tens of microseconds apiece in a virtual machine).
    static const bool padded = mallopt(M_TOP_PAD, (int)kHeapTopPad) != 0;
    (void)padded;
    static char *seen = nullptr;
    char *end = static_cast<char *>(sbrk(0));
    if (end == seen || end == reinterpret_cast<char *>(-1))
        return;
    seen = end;
    MakeResident(end - kHeapTopPad, kHeapTopPad);
}

}  // namespace vxd3d
