// The ICO codec of the image layer (format code FORMAT_ICO).
#pragma once

#include "image/dib_image.h"
#include "image/image_stream.h"

class IcoImage : public DibImage {
public:
    IcoImage() : DibImage(FORMAT_ICO) {}
    bool Decode(ImageStream &stream);
    bool Encode(ImageStream &stream);
};
