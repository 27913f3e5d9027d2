// The memory of ended sounds, kept for the next sound of the same size.
// The game makes a buffer for every sound it plays; blocks of tens of
// kilobytes freed and taken again in between smaller ones leave holes the
// heap cannot hand out again, and a long match then only grows. The bin
// keeps the byte store and the OpenAL buffer (whose storage OpenAL keeps
// while a refill has the same size) up to a bound, oldest given up first.
#pragma once

#include <AL/al.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace vx::dsound {

class SampleMemoryBin {
public:
    struct Memory {
        std::vector<uint8_t> bytes;
        ALuint al_buffer = 0; // holds bytes.size() bytes of an ended sound, or 0
    };

    explicit SampleMemoryBin(size_t bound_bytes) : bound_(bound_bytes) {}

    // The newest memory kept whose store holds `size` bytes, else nothing.
    Memory Take(size_t size);
    // Keeps `memory`; returns the OpenAL buffers given up to stay within
    // the bound, for the caller to delete in its context.
    std::vector<ALuint> Keep(Memory memory);
    // Everything kept, emptied.
    std::vector<ALuint> Clear();

    // The bytes kept, counting each OpenAL copy as big as its store.
    size_t bytes() const { return bytes_; }

private:
    static size_t Weight(const Memory &m) { return m.bytes.capacity() * (m.al_buffer ? 2 : 1); }

    size_t bound_;
    size_t bytes_ = 0;
    std::deque<Memory> kept_;
};

} // namespace vx::dsound
