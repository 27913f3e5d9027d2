// The TIFF adapter of the image layer (format code FORMAT_TIFF), over
// libtiff with client procedures on an ImageStream.
#pragma once

#include <tiffio.h>

#include "image/dib_image.h"
#include "image/image_stream.h"

TIFF *TiffStreamOpen(ImageStream *stream, const char *name, const char *mode);
TIFF *TiffOpenStream(ImageStream *stream, const char *mode);

class TiffImage : public DibImage {
public:
    TiffImage() : DibImage(FORMAT_TIFF) {}
    bool Decode(ImageStream &stream);
    bool Encode(ImageStream &stream);
    bool EncodeMulti(ImageStream &stream, DibImage **images, int count);
    bool EncodePage(TIFF *handle, bool multipage, int page, int pages);
};
