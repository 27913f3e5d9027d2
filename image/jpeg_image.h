// The JPEG codec of the image layer (format code FORMAT_JPEG).
#pragma once

#include "image/dib_image.h"
#include "image/image_stream.h"

class JpegImage : public DibImage {
public:
    JpegImage() : DibImage(FORMAT_JPEG) {}
    bool Decode(ImageStream &stream);
    bool Encode(ImageStream &stream);
};
