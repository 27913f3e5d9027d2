#include "allocation_count.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> counting{false};
std::atomic<int> allocations{0};
}  // namespace

// In a file of their own, so that no call site sees these inlined.
void *operator new(std::size_t bytes)
{
    if (counting)
        ++allocations;
    if (void *p = std::malloc(bytes ? bytes : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }

void StartCountingAllocations()
{
    allocations = 0;
    counting = true;
}

int StopCountingAllocations()
{
    counting = false;
    return allocations;
}
