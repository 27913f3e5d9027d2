#include "d3d/room_memory.h"

#include <atomic>
#include <cstdint>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace vxd3d {
namespace {

std::atomic<size_t> mapped{0};

// Asked on first use: room may be taken while other files' statics are made.
uintptr_t Page()
{
    static const uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE);
    return page;
}

uintptr_t PageDown(uintptr_t at) { return at / Page() * Page(); }
uintptr_t PageUp(uintptr_t at) { return PageDown(at + Page() - 1); }
size_t WholePages(size_t bytes) { return (size_t)PageUp(bytes); }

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
    const uintptr_t from = PageUp(reinterpret_cast<uintptr_t>(block));
    const uintptr_t to = PageDown(reinterpret_cast<uintptr_t>(block) + bytes);
    if (to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_WRITE);  // older kernels refuse it
#else
    (void)block;
    (void)bytes;
#endif
}

void SetHeapPolicy()
{
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_TOP_PAD, (int)kHeapTopPad);
#endif
}

}  // namespace vxd3d
