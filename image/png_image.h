// The PNG codec of the image layer (format code FORMAT_PNG).
#pragma once

#include "image/dib_image.h"
#include "image/image_stream.h"

class PngImage : public DibImage {
public:
    PngImage() : DibImage(FORMAT_PNG) {}
    bool Decode(ImageStream &stream);
    bool Encode(ImageStream &stream);
};
