// TIFF adapter over libtiff, with client procedures on an ImageStream and
// the program's own warning and error handlers.
#include "image/tiff_image.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "image/picture_budget.h"
#include "platform/user.h"

namespace {

// Non-positive sizes read nothing. The stream's count of bytes read is returned to libtiff as its
// result.
tmsize_t TiffRead(thandle_t handle, void *buffer, tmsize_t size)
{
    if (size <= 0)
        return 0;
    return (tmsize_t) static_cast<ImageStream *>(handle)->Read(buffer, 1, (size_t)size);
}

tmsize_t TiffWrite(thandle_t handle, void *buffer, tmsize_t size)
{
    if (size <= 0)
        return 0;
    return (tmsize_t) static_cast<ImageStream *>(handle)->Write(buffer, 1, (size_t)size);
}

// For SEEK_SET, the offset asked for is returned as the new position. For other origins, the
// position is asked of the stream. Either failure returns (toff_t)-1.
toff_t TiffSeek(thandle_t handle, toff_t offset, int origin)
{
    ImageStream *stream = static_cast<ImageStream *>(handle);
    // Relative offsets arrive as unsigned wraps of negative values.
    if (stream->Seek((long)(int64_t)offset, origin) != 0)
        return (toff_t)-1;
    if (origin == SEEK_SET)
        return offset;
    int64_t position = 0;
    if (stream->GetPos(&position) != 0)
        return (toff_t)-1;
    return (toff_t)position;
}

// TIFFClose calls this, so closing a TIFF also closes the ImageStream it was opened on.
int TiffClose(thandle_t handle) { return static_cast<ImageStream *>(handle)->Close(); }

toff_t TiffSize(thandle_t handle)
{
    long size = static_cast<ImageStream *>(handle)->Size();
    // A negative size from the stream is reported to libtiff as 0.
    return size < 0 ? 0 : (toff_t)size;
}

// Returning 0 refuses memory mapping, so libtiff reads only through TiffRead.
int TiffMap(thandle_t, void **, toff_t *) { return 0; }

void TiffUnmap(thandle_t, void *, toff_t) {}

void TiffWarningHandler(const char *, const char *, va_list) {}

// The buffer is the lengths of both strings plus 136 bytes, and vsnprintf cuts longer messages to
// fit. The caption is "<module> Error", or "TIFFLIB" without a module.
void TiffErrorHandler(const char *module, const char *format, va_list arguments)
{
    size_t size = (module ? strlen(module) : 0) + (format ? strlen(format) : 0) + 136;
    std::vector<char> text(size);
    vsnprintf(text.data(), size, format ? format : "", arguments);
    std::string caption = module ? std::string(module) + " Error" : std::string("TIFFLIB");
    MessageBoxA(GetForegroundWindow(), text.data(), caption.c_str(), MB_ICONEXCLAMATION | MB_OK);
}

// The program's handlers are libtiff's defaults from the start.
struct HandlerInstaller {
    HandlerInstaller()
    {
        TIFFSetWarningHandler(TiffWarningHandler);
        TIFFSetErrorHandler(TiffErrorHandler);
    }
};
// Constructed during static initialisation, this object installs both handlers before code in this
// file calls libtiff.
const HandlerInstaller handler_installer;

// NaN (the only value unequal to itself) and anything outside int32_t give 0. Other values
// truncate toward zero, so 72.9 gives 72 and -3.5 gives -3.
int32_t ToInt(float value)
{
    if (!(value == value) || value >= 2147483647.0f || value <= -2147483648.0f)
        return 0;
    return (int32_t)value;
}

} // namespace

// libtiff does all its input and output through the callbacks above. The stream pointer is the
// handle they get.
TIFF *TiffStreamOpen(ImageStream *stream, const char *name, const char *mode)
{
    return TIFFClientOpen(name, mode, (thandle_t)stream, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize,
                          TiffMap, TiffUnmap);
}

TIFF *TiffOpenStream(ImageStream *stream, const char *mode) { return TiffStreamOpen(stream, "TIFF IMAGE", mode); }

// Counts the pages, selects the one asked for, and checks its size against the budget. True colour
// is then read through the library's RGBA raster; other kinds are read strip by strip into an
// indexed image, with a palette built from the tags and orientation applied afterwards.
bool TiffImage::Decode(ImageStream &stream)
{
    // A null handler silences libtiff's errors while decoding. Nothing in this file installs
    // TiffErrorHandler again afterwards.
    TIFFSetErrorHandler(nullptr);
    TIFF *tif = nullptr;
    uint32_t *raster = nullptr;
    uint8_t *strip = nullptr;
    try {
        tif = TiffOpenStream(&stream, "rb");
        if (!tif)
            throw "Error encountered while opening TIFF file";
        int pages = 0;
        // Pages are counted by selecting each directory in turn, up to 65535. The selection is
        // then moved to frame_to_read, which must lie in 0 to pages - 1.
        while (pages < 65535 && TIFFSetDirectory(tif, (tdir_t)pages))
            ++pages;
        info.frame_count = pages;
        if (info.frame_to_read < 0 || info.frame_to_read >= pages ||
            !TIFFSetDirectory(tif, (tdir_t)info.frame_to_read))
            throw "Error: page not present in TIFF file";

        // These are the values used when a tag is absent: no compression, one sample and one bit.
        // Rows per strip default to the height.
        uint16_t compression = 1, samples = 1, bits_per_sample = 1, photometric = 0, orientation = 0;
        uint32_t width = 0, height = 0, rows_per_strip = 0;
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
        TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits_per_sample);
        rows_per_strip = height;
        TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetField(tif, TIFFTAG_ORIENTATION, &orientation);
        float resolution;
        if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &resolution))
            SetXDpi(ToInt(resolution));
        if (TIFFGetField(tif, TIFFTAG_YRESOLUTION, &resolution))
            SetYDpi(ToInt(resolution));
        float position;
        if (TIFFGetField(tif, TIFFTAG_XPOSITION, &position))
            info.frame_offset_x = ToInt(position);
        if (TIFFGetField(tif, TIFFTAG_YPOSITION, &position))
            info.frame_offset_y = ToInt(position);

        // True colour covers RGB at 8 or more bits, YCbCr, separated and LogLuv data, all read as
        // 24 bits. Gray keeps depth 1 or 4 and otherwise uses 8; every other kind uses 4 or 8.
        bool true_color = (photometric == PHOTOMETRIC_RGB && bits_per_sample >= 8) ||
                          photometric == PHOTOMETRIC_YCBCR || photometric == PHOTOMETRIC_SEPARATED ||
                          photometric == PHOTOMETRIC_LOGLUV;
        int bits;
        if (true_color)
            bits = 24;
        else if (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE)
            bits = bits_per_sample == 1 ? 1 : bits_per_sample == 4 ? 4 : 8;
        else
            bits = bits_per_sample == 4 ? 4 : 8;
        // Four samples bring an alpha plane, at any depth.
        const int kept_bits = samples == 4 ? 32 : bits;
        if (!PictureFits(width, height, kept_bits))
            throw "Corrupted TIFF file!";
        // Held beside the picture while decoding: one strip as the file
        // stores it, which many samples a pixel make larger than the picture
        // itself; for true colour the library's raster of four bytes a pixel
        // and its own strip or tile. (The copy of a page turned a quarter
        // fits in the room the shown picture takes later.)
        uint64_t line_size = ((uint64_t)samples * bits_per_sample * width + 7) / 8;
        // A rows-per-strip of 0 or beyond the height means one strip for the whole image. For
        // example, 1000 pixels of 3 samples at 8 bits give a line of 3000 bytes.
        if (rows_per_strip == 0 || rows_per_strip > height)
            rows_per_strip = height;
        uint64_t strip_bytes;
        // On overflow, UINT64_MAX makes the PictureFits check below refuse the picture.
        if (__builtin_mul_overflow(line_size, (uint64_t)rows_per_strip, &strip_bytes))
            strip_bytes = UINT64_MAX;
        // The work for true colour is the raster at 4 bytes a pixel (4 000 000 for 1000 x 1000)
        // plus one strip or tile. A strip or tile alone above the budget is passed by itself,
        // which fails the check without adding to the sum.
        if (true_color) {
            const uint64_t strip_or_tile = TIFFIsTiled(tif) ? TIFFTileSize64(tif) : TIFFStripSize64(tif);
            const uint64_t raster_bytes = (uint64_t)width * height * 4;
            if (!PictureFits(width, height, kept_bits,
                             strip_or_tile > kPictureBudget ? strip_or_tile : raster_bytes + strip_or_tile))
                throw "No space for raster buffer";
        } else if (line_size == 0 || !PictureFits(width, height, kept_bits, strip_bytes)) {
            throw "Corrupted TIFF file!";
        }
        if (!Create((int32_t)width, (int32_t)height, bits, FORMAT_TIFF))
            throw "Corrupted TIFF file!";
        info.transparent_index = -1;
        if (samples == 4 && !AlphaCreate())
            throw "Corrupted TIFF file!";

        if (true_color) {
            // TIFFReadRGBAImage applies the orientation itself and fills the raster bottom row
            // first, so raster row y copies straight into stored row y. A stop flag of 1 makes any
            // read error fail the call.
            raster = static_cast<uint32_t *>(_TIFFmalloc((tmsize_t)((size_t)width * height * sizeof(uint32_t))));
            if (!raster)
                throw "No space for raster buffer";
            if (!TIFFReadRGBAImage(tif, width, height, raster, 1))
                throw "Corrupted TIFF file!";
            for (uint32_t y = 0; y < height; ++y) {
                uint8_t *row = info.pixels + (size_t)y * info.row_bytes;
                const uint32_t *src = raster + (size_t)y * width;
                for (uint32_t x = 0; x < width; ++x) {
                    uint32_t v = src[x];
                    row[x * 3] = (uint8_t)TIFFGetB(v);
                    row[x * 3 + 1] = (uint8_t)TIFFGetG(v);
                    row[x * 3 + 2] = (uint8_t)TIFFGetR(v);
                    if (samples == 4)
                        alpha[(size_t)y * width + x] = (uint8_t)TIFFGetA(v);
                }
            }
            _TIFFfree(raster);
            raster = nullptr;
            // Closing also closes the stream through TiffClose.
            TIFFClose(tif);
            return true;
        }

        // The palette starts as 256 black entries; entries comes from what Create made.
        std::vector<RGBQUAD> palette(256);
        memset(palette.data(), 0, palette.size() * sizeof(RGBQUAD));
        uint32_t entries = GetNumColors();
        if (photometric == PHOTOMETRIC_PALETTE) {
            uint16_t *reds = nullptr, *greens = nullptr, *blues = nullptr;
            if (TIFFGetField(tif, TIFFTAG_COLORMAP, &reds, &greens, &blues) && reds && greens && blues) {
                // The map holds 2^bits-per-sample entries: fewer than the
                // palette for 1 and 2-bit data, more for 16-bit data.
                uint32_t n = 1u << bits;
                // For example, 8-bit indices with 2-bit samples give a 4-entry map. 16-bit
                // samples, stored as 8 bits, give 256 entries.
                if (bits_per_sample < 16 && (1u << bits_per_sample) < n)
                    n = 1u << bits_per_sample;
                if (n > 256)
                    n = 256;
                // A 16-bit map is told by any entry above 255, not by the
                // last alone: a map using few entries leaves the rest 0.
                bool wide = false;
                for (uint32_t i = 0; i < n && !wide; ++i)
                    wide = reds[i] > 255 || greens[i] > 255 || blues[i] > 255;
                for (uint32_t i = 0; i < n; ++i) {
                    if (wide) {
                        // Scaling a 16-bit map takes 65535 to 255 and 32768 to 127.
                        palette[i].rgbRed = (uint8_t)(reds[i] * 255u / 65535u);
                        palette[i].rgbGreen = (uint8_t)(greens[i] * 255u / 65535u);
                        palette[i].rgbBlue = (uint8_t)(blues[i] * 255u / 65535u);
                    } else {
                        palette[i].rgbRed = (uint8_t)reds[i];
                        palette[i].rgbGreen = (uint8_t)greens[i];
                        palette[i].rgbBlue = (uint8_t)blues[i];
                    }
                }
            }
        } else if (photometric == PHOTOMETRIC_MINISBLACK && bits == 1) {
            // For 1 bit, min-is-black makes index 1 white, and min-is-white makes index 0 white.
            // The other entry stays black.
            palette[1].rgbRed = palette[1].rgbGreen = palette[1].rgbBlue = 255;
        } else if (photometric == PHOTOMETRIC_MINISWHITE && bits == 1) {
            palette[0].rgbRed = palette[0].rgbGreen = palette[0].rgbBlue = 255;
        } else if (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) {
            // Gray builds a ramp with a step of 255 / (entries - 1); for example, 16 entries step
            // by 17 from 0 to 255. Min-is-white reverses the ramp. With a single entry the loop
            // does not run.
            for (uint32_t i = 0; i < entries && entries > 1; ++i) {
                uint8_t v = (uint8_t)((255 / (entries - 1)) * i);
                if (photometric == PHOTOMETRIC_MINISWHITE)
                    v = (uint8_t)(255 - v);
                palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = v;
            }
        }
        SetPalette(palette.data(), entries);

        // The strip buffer's size was passed as work to PictureFits above.
        strip = static_cast<uint8_t *>(calloc(1, (size_t)strip_bytes));
        if (!strip)
            throw "Corrupted TIFF file!";
        size_t copy = info.row_bytes < line_size ? info.row_bytes : (size_t)line_size;
        for (uint32_t row = 0; row < height; row += rows_per_strip) {
            // The last strip may be shorter; a height of 10 with 4 rows a strip reads strips of 4,
            // 4 and 2 rows.
            uint32_t rows = height - row < rows_per_strip ? height - row : rows_per_strip;
            // The size passed limits how much the strip decodes into the buffer. Only -1 counts as
            // failure.
            tmsize_t got = TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, row, 0), strip,
                                                (tmsize_t)(rows * line_size));
            if (got == -1)
                throw "Corrupted TIFF file!";
            for (uint32_t r = 0; r < rows; ++r) {
                uint8_t *line = strip + (size_t)r * line_size;
                // A 16-bit line is compacted in place to the second byte of each sample. Index i
                // never passes 2i + 1, so each byte is read before it is overwritten.
                if (bits_per_sample == 16)
                    for (uint32_t i = 0; i < width && (uint64_t)i * 2 + 1 < line_size; ++i)
                        line[i] = line[i * 2 + 1];
                uint32_t file_row = row + r;
                // File rows run top-down, and they are stored bottom-up.
                memcpy(info.pixels + (size_t)(height - 1 - file_row) * info.row_bytes, line, copy);
            }
        }
        free(strip);
        strip = nullptr;

        // Orientation is applied only on this indexed path; 1, absent, or any value outside 2-8
        // leaves the picture as read.
        switch (orientation) {
        case 2: Mirror(); break;
        case 3: FlipVertical(); Mirror(); break;
        case 4: FlipVertical(); break;
        case 5: Rotate90Right(); Mirror(); break;
        case 6: Rotate90Right(); break;
        case 7: Rotate90Left(); Mirror(); break;
        case 8: Rotate90Left(); break;
        default: break;
        }
        TIFFClose(tif);
    } catch (const char *message) {
        // The raster and strip are freed whichever stage threw, and the file is closed only if it
        // was opened.
        if (raster)
            _TIFFfree(raster);
        free(strip);
        if (tif)
            TIFFClose(tif);
        SetError(message);
        return false;
    }
    return true;
}

// Sets the tags for the current image and writes its scanlines into the open directory. The caller
// closes the directory with TIFFWriteDirectory or TIFFClose.
bool TiffImage::EncodePage(TIFF *tif, bool multipage, int page, int pages)
{
    int bits = header.biBitCount;
    uint16_t samples = bits == 24 ? 3 : 1;
    // A 24-bit image with an alpha plane is written as four 8-bit samples.
    if (bits == 24 && alpha) {
        bits = 32;
        samples = 4;
    }
    uint16_t photometric;
    if (bits == 1) {
        RGBQUAD a = GetPaletteColor(0), b = GetPaletteColor(1);
        // Palette luminance is weighted 30/59/11. If entry 0 is darker (for example, black against
        // white gives 0 < 255), the page is min-is-black; equal entries give min-is-white.
        int la = (30 * a.rgbRed + 59 * a.rgbGreen + 11 * a.rgbBlue) / 100;
        int lb = (30 * b.rgbRed + 59 * b.rgbGreen + 11 * b.rgbBlue) / 100;
        photometric = la < lb ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE;
    } else if (bits == 4 || bits == 8) {
        photometric = IsGrayScale() ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_PALETTE;
    } else if (bits == 24 || bits == 32) {
        photometric = PHOTOMETRIC_RGB;
    } else {
        photometric = 0;
    }
    uint32_t width = (uint32_t)header.biWidth, height = (uint32_t)header.biHeight;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, (uint16_t)(bits / samples));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    // One row a strip is the default; true colour overrides it with 8 at 1038.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1u);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, (float)info.x_dpi);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, (float)info.y_dpi);
    // Page numbers come from the caller; EncodeMulti counts them from 1.
    if (multipage) {
        char name[32];
        snprintf(name, sizeof name, "Page %d", page);
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, (uint16_t)page, (uint16_t)pages);
        TIFFSetField(tif, TIFFTAG_PAGENAME, name);
    } else {
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0u);
    }
    // The map always has 256 entries, widened to 16 bits (255 gives 65535, 128 gives 32896).
    // Entries past GetNumColors stay 0.
    if (photometric == PHOTOMETRIC_PALETTE) {
        std::vector<uint16_t> reds(256, 0), greens(256, 0), blues(256, 0);
        for (uint32_t i = 0; i < GetNumColors() && i < 256; ++i) {
            RGBQUAD c = GetPaletteColor((uint8_t)i);
            reds[i] = (uint16_t)(c.rgbRed * 65535u / 255u);
            greens[i] = (uint16_t)(c.rgbGreen * 65535u / 255u);
            blues[i] = (uint16_t)(c.rgbBlue * 65535u / 255u);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, reds.data(), greens.data(), blues.data());
    }
    // Compression is CCITT Group 3 fax for 1 bit, PackBits for 8, JPEG for 24 and 32, and none for
    // 4.
    uint16_t compression = bits == 1 ? COMPRESSION_CCITTFAX3
                           : bits == 8 ? COMPRESSION_PACKBITS
                           : (bits == 24 || bits == 32) ? COMPRESSION_JPEG
                                                        : COMPRESSION_NONE;
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);

    if (bits == 1 || bits == 4 || bits == 8) {
        std::vector<uint8_t> line(info.row_bytes);
        // Scanline r is taken from stored row height - 1 - r, so the file runs top-down as the
        // ORIENTATION_TOPLEFT tag says.
        for (uint32_t r = 0; r < height; ++r) {
            memcpy(line.data(), info.pixels + (size_t)(height - 1 - r) * info.row_bytes, info.row_bytes);
            if (TIFFWriteScanline(tif, line.data(), r, 0) < 0)
                return false;
        }
    } else if (bits == 24 || bits == 32) {
        // The JPEG quality tag is known to libtiff only once compression is JPEG, so it is set
        // after 1027.
        TIFFSetField(tif, TIFFTAG_JPEGQUALITY, (int)info.jpeg_quality);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 8u);
        // Each line is reordered from BGR to RGB, with alpha appended from the plane when there
        // are four samples.
        std::vector<uint8_t> line((size_t)width * samples);
        for (uint32_t r = 0; r < height; ++r) {
            int32_t y = (int32_t)(height - 1 - r);
            const uint8_t *src = info.pixels + (size_t)y * info.row_bytes;
            for (uint32_t x = 0; x < width; ++x) {
                uint8_t *d = &line[(size_t)x * samples];
                d[0] = src[x * 3 + 2];
                d[1] = src[x * 3 + 1];
                d[2] = src[x * 3];
                if (samples == 4)
                    d[3] = alpha[(size_t)y * width + x];
            }
            if (TIFFWriteScanline(tif, line.data(), r, 0) < 0)
                return false;
        }
    }
    return true;
}

// Writes the image as a single untagged page. TIFFClose runs on every path after a successful
// open.
bool TiffImage::Encode(ImageStream &stream)
{
    if (!stream.GetHandle()) {
        SetError("invalid file pointer");
        return false;
    }
    TIFF *tif = TiffOpenStream(&stream, "wb");
    if (!tif) {
        SetError("initialization fail");
        return false;
    }
    if (!block || !EncodePage(tif, false, 0, 0)) {
        TIFFClose(tif);
        SetError("Error saving TIFF file");
        return false;
    }
    TIFFClose(tif);
    return true;
}

// Each image is written as page i + 1 of count through a temporary TiffImage sharing its data, and
// TIFFWriteDirectory ends each page so the next starts a new directory. A failure closes the file
// and stops; pages already written stay in the stream.
bool TiffImage::EncodeMulti(ImageStream &stream, DibImage **images, int count)
{
    if (!stream.GetHandle()) {
        SetError("invalid file pointer");
        return false;
    }
    if (!images || count <= 0) {
        SetError("multipage TIFF, no images!");
        return false;
    }
    TIFF *tif = TiffOpenStream(&stream, "w+b");
    if (!tif) {
        SetError("initialization fail");
        return false;
    }
    for (int i = 0; i < count; ++i) {
        if (!images[i]) {
            TIFFClose(tif);
            SetError("Bad image pointer");
            return false;
        }
        TiffImage work;
        work.ShareFrom(images[i]);
        if (!work.block || !work.EncodePage(tif, true, i + 1, count)) {
            TIFFClose(tif);
            SetError("Error saving TIFF file");
            return false;
        }
        if (!TIFFWriteDirectory(tif)) {
            TIFFClose(tif);
            SetError("Error saving TIFF directory");
            return false;
        }
    }
    TIFFClose(tif);
    return true;
}
