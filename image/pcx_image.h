// The PCX codec of the image layer (format code FORMAT_PCX).
#pragma once

#include "image/dib_image.h"
#include "image/image_stream.h"

class PcxImage : public DibImage {
public:
    PcxImage() : DibImage(FORMAT_PCX) {}
    bool Decode(ImageStream &stream);
    bool Encode(ImageStream &stream);
};
