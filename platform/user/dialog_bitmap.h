// The picture of an SS_BITMAP static: an RT_BITMAP resource, the bytes of
// a BMP file without its 14-byte file header.
#pragma once

#include "platform/win32.h"

#include <QImage>

namespace vx::user {

// A null image when the resource is missing or its data is not a bitmap.
QImage LoadBitmapResource(HINSTANCE instance, LPCSTR name);

} // namespace vx::user
