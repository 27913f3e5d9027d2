// Small image files made in memory for the image tests and the fuzz seeds:
// byte writers, files crafted field by field, and files written through
// the image layer's own encoders or the codec libraries.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "image/dib_image.h"

namespace samples {

using Bytes = std::vector<uint8_t>;

// Little-endian byte writer.
struct Writer {
    Bytes data;
    Writer &u8(unsigned v);
    Writer &u16(unsigned v);
    Writer &u32(uint32_t v);
    Writer &bytes(const Bytes &b);
    Writer &text(const std::string &s);
    Writer &fill(size_t n, uint8_t v);
};

// Encodes an image by format code into bytes (through a temporary file,
// so that the JPEG adapter's closing of its stream does not matter).
Bytes Encode(DibImage &image, int code);
Bytes EncodeMulti(DibImage **images, int count, int code, DibImage *carrier = nullptr);
bool Decode(DibImage &image, const Bytes &file, int code);
// The same through a standard-library file holding the bytes.
bool DecodeFromFile(DibImage &image, const Bytes &file, int code);

// An image of the given depth whose pixel (x, y) is made by a simple rule:
// indexed images get index (x + 2y) mod colours and a distinct palette,
// 24-bit images colour (40x, 30y, 200 - 10x).
DibImage Pattern(int width, int height, int bits);
RGBQUAD PatternColor(int x, int y);

// GIF data for one frame with literal LZW codes only (the code width stays
// at minimum code size + 1): clear code, the indices, end code.
Bytes GifLiteralData(int min_code_size, const std::vector<int> &codes, bool end_code = true);
// A whole GIF: header with a global table of `colors` entries (grays
// 0, 1, 2 ... scaled), then the given blocks, then the trailer.
Bytes GifFile(int width, int height, int colors, const Bytes &blocks, bool trailer = true);
// An image block: descriptor and data of literal codes.
Bytes GifImageBlock(int left, int top, int width, int height, bool interlaced, int min_code_size,
                    const std::vector<int> &indices);
Bytes GifGraphicControl(int disposal, bool transparent, int index, int delay);
// An image block with a local colour table of (r, g, b) entries (2, 4, 8 ...
// of them) and literal codes of the given minimum code size.
Bytes GifLocalBlock(int left, int top, int width, int height, const std::vector<std::array<int, 3>> &colors,
                    int min_code_size, const std::vector<int> &indices);

// PNG through libpng: rows top first, already packed as the PNG stores them;
// without rows, the header and the start of the data only.
struct PngLayout {
    int width = 1, height = 1, bit_depth = 8, color_type = 2;
    bool interlaced = false;
    std::vector<Bytes> rows;
    std::vector<uint8_t> palette_rgb; // colour type 3
    std::vector<uint8_t> trns;        // palette alpha
    bool has_background = false;
    uint16_t background[3] = {0, 0, 0};
};
Bytes PngFile(const PngLayout &layout);

// TIFF through libtiff: rows top first, as stored.
struct TiffLayout {
    int width = 1, height = 1, samples = 1, bits = 8, photometric = 1, orientation = 1, rows_per_strip = 0;
    int extra_alpha = 0; // 1: the fourth sample is unassociated alpha
    int tile = 0;        // non-zero: square tiles of this size (a multiple of 16) instead of strips
    int compression = 1; // the library keeps compressed strips as they are; it cuts a plain one up
    std::vector<Bytes> rows;
    std::vector<uint16_t> map_r, map_g, map_b; // colour map, 2^bits entries each
};
Bytes TiffFile(const TiffLayout &layout);

// One scan of a progressive JPEG's script: one component (or -1: all),
// coefficients ss to se, successive approximation bits ah and al.
struct JpegScan {
    int component, ss, se, ah, al;
};
// JPEG through libjpeg: rows top first, `components` samples a pixel; a
// scan list makes a progressive file of those scans.
Bytes JpegFile(int width, int height, int components, int color_space, const Bytes &pixels, bool adobe = false,
               bool progressive = false, const std::vector<JpegScan> &scans = {});

// Puts a width and height into the first frame header of a JPEG file.
void SetJpegDeclaredSize(Bytes &file, unsigned width, unsigned height);

// PCX crafted field by field; `data` is the run-length data as stored.
Bytes PcxFile(int bits, int planes, int width, int height, int bytes_per_line, const Bytes &data,
              const Bytes &header_map = Bytes(), const Bytes &tail = Bytes());
// Run-length encodes decoded PCX bytes the simple way.
Bytes PcxEncode(const Bytes &decoded);

// Large honest pictures, made quickly: colours in bands (Band, y counted
// from the top), or rows of one colour each, held as each format holds them
// compactly.
RGBQUAD Band(int x, int y, int width, int height);
Bytes BandSamples(int width, int height, bool alpha);
Bytes JpegBands(int width, int height, bool progressive);
Bytes PngBands(int width, int height, bool alpha, bool interlaced);
Bytes TiffBands(int width, int height);
// Row y in Band(0, y): a run-length TGA of 32 bits (alpha 200), a 24-bit PCX.
Bytes TgaRows(int width, int height);
Bytes PcxRows(int width, int height);
// Row y in Shade(y mod 256): an 8-bit GIF, an RLE8 BMP file.
RGBQUAD Shade(int index);
Bytes GifRows(int width, int height);
Bytes BmpRle8Rows(int width, int height);

// The most rows of `width` pixels a picture kept at `bits` a pixel (as
// PictureBytes counts them) may have within the picture budget: its rows,
// palette and alpha plane, and eight bytes a pixel for the device bitmap
// and the surface.
int64_t RowsWithinBudget(int64_t width, int bits);

// The seed corpus: a few small valid files per decoder.
struct Seed {
    std::string codec; // bmp, gif, jpeg, png, ico, tiff, tga, pcx
    std::string name;
    Bytes data;
};
std::vector<Seed> SeedFiles();

} // namespace samples
