// Memory for the buffers the rasterizer keeps from frame to frame. Blocks
// of kOwnMappingBytes or more get a mapping of their own, so that a buffer
// given back hands its pages straight to the system: in the heap they would
// stay resident until a heap-wide trim, which holds a frame up for
// milliseconds. Smaller blocks come from the heap as usual.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace vxd3d {

constexpr size_t kOwnMappingBytes = 16 << 10;

void *TakeRoom(size_t bytes);
void GiveRoom(void *block, size_t bytes);
// Bytes now held in mappings of their own.
size_t MappedRoom();
// Makes the whole pages of a block resident in one call, where touching
// them one by one would take a page fault each.
void MakeResident(void *block, size_t bytes);

// The heap as a program that draws sets it at its start, before its first
// frame. Pictures are decoded into buffers freed as soon as they are
// copied: kept in the heap for the next one instead of mapped and faulted
// in anew each time, and no trim hands the heap back between frames. The
// heap grows by its shortfall and kHeapTopPad more at a time, so that it
// grows seldom. Only glibc's heap takes these settings.
constexpr size_t kHeapTopPad = 1 << 20;
void SetHeapPolicy();

template <typename T>
struct RoomAllocator {
    using value_type = T;
    RoomAllocator() = default;
    template <typename U>
    RoomAllocator(const RoomAllocator<U> &) {}
    T *allocate(size_t n) { return static_cast<T *>(TakeRoom(n * sizeof(T))); }
    void deallocate(T *p, size_t n) { GiveRoom(p, n * sizeof(T)); }
    template <typename U>
    bool operator==(const RoomAllocator<U> &) const { return true; }
    template <typename U>
    bool operator!=(const RoomAllocator<U> &) const { return false; }
};

template <typename T>
using RoomVector = std::vector<T, RoomAllocator<T>>;

// For buffers filled only by copying into them: growing one leaves the new
// elements default-initialised, so that a copy of a draw's vertices is not
// preceded by clearing them one by one.
template <typename T>
struct CopiedRoomAllocator : RoomAllocator<T> {
    template <typename U>
    struct rebind {
        using other = CopiedRoomAllocator<U>;
    };
    CopiedRoomAllocator() = default;
    template <typename U>
    CopiedRoomAllocator(const CopiedRoomAllocator<U> &) {}
    template <typename U>
    void construct(U *p) noexcept(std::is_nothrow_default_constructible<U>::value)
    {
        ::new ((void *)p) U;
    }
    template <typename U, typename... Args>
    void construct(U *p, Args &&...args)
    {
        ::new ((void *)p) U(std::forward<Args>(args)...);
    }
};

template <typename T>
using CopiedRoomVector = std::vector<T, CopiedRoomAllocator<T>>;

}  // namespace vxd3d
