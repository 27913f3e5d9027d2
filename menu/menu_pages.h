// The menu pages and their staged loading. The page flow itself is not
// here yet; only the loading picture that the display shutdown releases.
#pragma once

#include "platform/ddraw.h"

// The loading picture while a page transition runs; null otherwise.
extern IDirectDrawSurface7 *loading_surface;
