// The TGA codec of the image layer (format code FORMAT_TGA).
#pragma once

#include "image/dib_image.h"
#include "image/image_stream.h"

class TgaImage : public DibImage {
public:
    TgaImage() : DibImage(FORMAT_TGA) {}
    bool Decode(ImageStream &stream);
    bool Encode(ImageStream &stream);
};
