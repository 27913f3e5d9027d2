/*
 * Take scans from the newest entry and removes the first one whose store size matches exactly;
 * Keep appends at the back and then evicts from the front, oldest first, until the weighted total
 * is within the bound, returning the OpenAL buffer names it gave up for the caller to delete.
 */
#include "dsound/sample_memory_bin.h"

#include <utility>

namespace vx::dsound {

SampleMemoryBin::Memory SampleMemoryBin::Take(size_t size)
{
    for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) {
        if (it->bytes.size() != size)
            continue;
        Memory taken = std::move(*it);
        // std::next(it).base() is the forward iterator to the element that `it` names.
        kept_.erase(std::next(it).base());
        bytes_ -= Weight(taken);
        return taken;
    }
    return {};
}

std::vector<ALuint> SampleMemoryBin::Keep(Memory memory)
{
    std::vector<ALuint> given_up;
    // Empty memory, or memory heavier than the whole bound, is never kept.
    if (memory.bytes.empty() || Weight(memory) > bound_) {
        if (memory.al_buffer)
            given_up.push_back(memory.al_buffer);
        return given_up;
    }
    bytes_ += Weight(memory);
    kept_.push_back(std::move(memory));
    while (bytes_ > bound_) {
        Memory &oldest = kept_.front();
        bytes_ -= Weight(oldest);
        if (oldest.al_buffer)
            given_up.push_back(oldest.al_buffer);
        kept_.pop_front();
    }
    return given_up;
}

std::vector<ALuint> SampleMemoryBin::Clear()
{
    std::vector<ALuint> given_up;
    for (const Memory &m : kept_)
        if (m.al_buffer)
            given_up.push_back(m.al_buffer);
    kept_.clear();
    bytes_ = 0;
    return given_up;
}

} // namespace vx::dsound
