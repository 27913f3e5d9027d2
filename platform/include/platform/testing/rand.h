// Test seam: the run-time generator's seed.
#pragma once

namespace vx::testing {

// From now on crt_srand seeds with `seed` whatever it is given, so that a
// program that seeds from the clock plays the same run every time.
void FixRandSeed(unsigned int seed);
// Back to the seeds crt_srand is given.
void FreeRandSeed();

} // namespace vx::testing
