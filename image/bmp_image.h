// The BMP codec of the image layer (format code FORMAT_BMP).
#pragma once

#include "image/dib_image.h"
#include "image/image_stream.h"

class BmpImage : public DibImage {
public:
    BmpImage() : DibImage(FORMAT_BMP) {}
    bool Decode(ImageStream &stream);
    bool Encode(ImageStream &stream);
};
