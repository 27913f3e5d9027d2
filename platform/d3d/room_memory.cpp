#include "d3d/room_memory.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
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
char *PageUp(char *at) { return reinterpret_cast<char *>(PageUp(reinterpret_cast<uintptr_t>(at))); }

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
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_TOP_PAD, (int)kHeapTopReserve);
}

void KeepHeapTopWarm()
{
    // Pages the heap's growths added that are not yet touched.
    static char *cold_from = nullptr, *cold_to = nullptr;

    // Holding the reserve in one block makes the heap grow if its free top
    // is short of it, and keeps the pages to touch from anyone else meanwhile.
    char *const before = static_cast<char *>(sbrk(0));
    char *const block = static_cast<char *>(malloc(kHeapTopReserve));
    char *const end = static_cast<char *>(sbrk(0));
    if (!block)
        return;
    if (end > before && before != reinterpret_cast<char *>(-1)) {
        if (cold_from == cold_to)
            cold_from = before;
        cold_to = end;
    }
    if (cold_from < cold_to) {
        // The block is the top's low end, which the next allocations take
        // first; cold pages below it have been handed out and touched since.
        char *next = PageUp(std::max(cold_from, block));
        // Making pages resident writes nothing, so it may run ahead of the
        // block; touching writes, so it keeps to the block.
        if (next < cold_to)
            MakeResident(next, std::min<size_t>(kHeapPagesMadeResidentPerFrame * Page(), (size_t)(cold_to - next)));
        char *const limit = std::min(block + kHeapTopReserve, cold_to);
        for (size_t touched = 0; next < limit && touched < kHeapPagesTouchedPerFrame; next += Page(), ++touched)
            *static_cast<volatile char *>(next) = 0;  // zero, as fresh heap memory is
        cold_from = std::max(cold_from, std::min(next, cold_to));
        if (cold_from >= cold_to)
            cold_from = cold_to = nullptr;
    }
    free(block);
}

}  // namespace vxd3d
