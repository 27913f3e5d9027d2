#include <atomic>

#include "platform/kernel.h"
#include "platform/testing/rand.h"

namespace {
// The run-time's generator: one 32-bit linear congruential state whose
// bits 16..30 are the result. Seeded with 1 until crt_srand.
std::atomic<uint32_t> rand_state{1};
std::atomic<bool> seed_fixed{false};
std::atomic<uint32_t> fixed_seed{0};
} // namespace

int crt_rand()
{
    uint32_t next = rand_state.load() * 214013u + 2531011u;
    rand_state.store(next);
    return static_cast<int>((next >> 16) & 0x7FFF);
}

void crt_srand(unsigned int seed) { rand_state.store(seed_fixed.load() ? fixed_seed.load() : seed); }

void vx::testing::FixRandSeed(unsigned int seed)
{
    fixed_seed.store(seed);
    seed_fixed.store(true);
}

void vx::testing::FreeRandSeed() { seed_fixed.store(false); }
