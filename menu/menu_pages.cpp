#include "menu/menu_pages.h"

// The rest of the menu pages and their staged loading come later.
IDirectDrawSurface7 *loading_surface = nullptr;
