// How long an event message shows, ms.
#pragma once

#include <cstdint>

extern int32_t event_time;
