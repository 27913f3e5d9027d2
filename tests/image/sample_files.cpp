/*
 * Produces sample image files as byte vectors for the decoder tests. Writer appends little-endian
 * fields for hand-built headers. Encode, EncodeMulti, Decode and DecodeFromFile pass pictures
 * through DibImage's own codecs via temporary files. PngFile, TiffFile and JpegFile drive libpng,
 * libtiff and libjpeg for layouts DibImage might never write, while the GIF, PCX, TGA and BMP
 * helpers pack streams by hand. The banded generators build large pictures whose colours survive
 * lossy coding, and SeedFiles gathers small files per codec. A generator that fails returns an
 * empty vector, and SeedFiles skips empty results.
 */
#include "image/sample_files.h"

#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include "image/image_stream.h"
#include "image/picture_budget.h"
#include "image/tiff_image.h"

namespace samples {

Writer &Writer::u8(unsigned v)
{
    // Each Writer method appends to data and returns *this, so fields can be chained.
    data.push_back((uint8_t)v);
    return *this;
}
Writer &Writer::u16(unsigned v)
{
    // Low byte first: u16(0x1234) appends 0x34 and then 0x12.
    u8(v & 0xFF);
    return u8((v >> 8) & 0xFF);
}
Writer &Writer::u32(uint32_t v)
{
    // Low half first, so u32 is little-endian as well.
    u16(v & 0xFFFF);
    return u16(v >> 16);
}
Writer &Writer::bytes(const Bytes &b)
{
    data.insert(data.end(), b.begin(), b.end());
    return *this;
}
Writer &Writer::text(const std::string &s)
{
    data.insert(data.end(), s.begin(), s.end());
    return *this;
}
Writer &Writer::fill(size_t n, uint8_t v)
{
    data.insert(data.end(), n, v);
    return *this;
}

namespace {

Bytes ReadAll(FILE *f)
{
    Bytes out;
    // The encoders leave the position at the end of what they wrote. The flush and rewind let the
    // whole stream be read back in 4096-byte chunks; the file stays open for its caller.
    fflush(f);
    fseek(f, 0, SEEK_SET);
    uint8_t buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        out.insert(out.end(), buffer, buffer + n);
    return out;
}

} // namespace

Bytes Encode(DibImage &image, int code)
{
    // The result is empty when no temporary file can be made or SaveToFile fails, so callers treat
    // an empty result as failure. The image is taken by reference, and the PNG tests show that
    // saving can change it.
    FILE *f = tmpfile();
    if (!f)
        return Bytes();
    Bytes out;
    if (image.SaveToFile(f, code))
        out = ReadAll(f);
    fclose(f);
    return out;
}

Bytes EncodeMulti(DibImage **images, int count, int code, DibImage *carrier)
{
    FILE *f = tmpfile();
    if (!f)
        return Bytes();
    DibImage plain;
    // WriteMultiToFile is called on carrier. When carrier is null, a default-built image does the
    // writing.
    DibImage *by = carrier ? carrier : &plain;
    Bytes out;
    if (by->WriteMultiToFile(f, images, count, code))
        out = ReadAll(f);
    fclose(f);
    return out;
}

bool Decode(DibImage &image, const Bytes &file, int code)
{
    // An empty vector passes nullptr with size 0 instead of data() of an empty vector.
    return image.LoadFromMemory(file.empty() ? nullptr : file.data(), (uint32_t)file.size(), code);
}

bool DecodeFromFile(DibImage &image, const Bytes &file, int code)
{
    FILE *f = tmpfile();
    if (!f)
        return false;
    // The chain short-circuits: loading runs only after the whole buffer was written and the file
    // rewound.
    bool ok = fwrite(file.data(), 1, file.size(), f) == file.size() && fseek(f, 0, SEEK_SET) == 0 &&
              image.LoadFromFile(f, code);
    fclose(f);
    return ok;
}

RGBQUAD PatternColor(int x, int y)
{
    RGBQUAD c;
    // Casts wrap modulo 256: (1,1) gives 40, 30, 190, and x = 7 gives red 280, stored as 24.
    c.rgbRed = (uint8_t)(40 * x);
    c.rgbGreen = (uint8_t)(30 * y);
    c.rgbBlue = (uint8_t)(200 - 10 * x);
    c.rgbReserved = 0;
    return c;
}

DibImage Pattern(int width, int height, int bits)
{
    DibImage image(width, height, bits, FORMAT_BMP);
    // When GetNumColors reports no colours, pixels take PatternColor. Otherwise they hold index (x
    // + 2y) mod colours over a palette derived from i, e.g. (3,1) at 1 bit gives index 1.
    uint32_t colors = image.GetNumColors();
    for (uint32_t i = 0; i < colors; ++i)
        image.SetPaletteColor((uint8_t)i, (uint8_t)(i * 37 + 5), (uint8_t)(255 - i * 11), (uint8_t)(i * 3), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (colors)
                image.SetPixelIndex(x, y, (uint8_t)((x + 2 * y) % colors));
            else
                image.SetPixelColor(x, y, PatternColor(x, y));
        }
    return image;
}

// GIF -----------------------------------------------------------------------------

Bytes GifLiteralData(int m, const std::vector<int> &codes, bool end_code)
{
    // Writes every code as a literal at the fixed width m+1. For m = 2: clear 4, end 5, top 8,
    // first free 6, so per_clear is 2.
    int width = m + 1;
    int clear = 1 << m, end = clear + 1;
    int top = 1 << (m + 1), first_free = clear + 2;
    int per_clear = 1 + (top - first_free - 1);
    std::vector<int> out;
    int since_clear = 0;
    out.push_back(clear);
    for (int c : codes) {
        // The clear code is re-sent after every per_clear codes, which resets the decoder's table
        // before it fills, so the code width never has to grow.
        if (since_clear == per_clear) {
            out.push_back(clear);
            since_clear = 0;
        }
        out.push_back(c);
        ++since_clear;
    }
    if (end_code)
        out.push_back(end);
    Bytes packed;
    uint32_t acc = 0;
    int held = 0;
    // Codes are packed least significant bit first. Any bits still held at the end go out in one
    // last byte.
    for (int c : out) {
        acc |= (uint32_t)c << held;
        held += width;
        while (held >= 8) {
            packed.push_back((uint8_t)(acc & 0xFF));
            acc >>= 8;
            held -= 8;
        }
    }
    if (held > 0)
        packed.push_back((uint8_t)acc);
    Writer w;
    // The minimum code size comes first, then sub-blocks of at most 255 bytes, each preceded by
    // its length, then a zero-length block.
    w.u8((unsigned)m);
    for (size_t i = 0; i < packed.size(); i += 255) {
        size_t n = packed.size() - i < 255 ? packed.size() - i : 255;
        w.u8((unsigned)n);
        w.data.insert(w.data.end(), packed.begin() + (long)i, packed.begin() + (long)(i + n));
    }
    w.u8(0);
    return w.data;
}

Bytes GifFile(int width, int height, int colors, const Bytes &blocks, bool trailer)
{
    Writer w;
    w.text("GIF89a").u16((unsigned)width).u16((unsigned)height);
    int s = 0;
    // s is the smallest value with 2 << s at least colors. 4 colours give s = 1 and a 4-entry
    // table; 5 colours give s = 2 and 8 entries.
    while ((2 << s) < colors)
        ++s;
    // With colours, the flag byte announces a global table of size s. Without colours it is 0 and
    // no table follows.
    w.u8(colors ? (unsigned)(0x80 | 0x70 | s) : 0u).u8(0).u8(0);
    for (int i = 0; colors && i < (2 << s); ++i) {
        // The table is a grey ramp i*255/(colors-1), padded with black: 4 colours give 0, 85, 170,
        // 255.
        unsigned v = i < colors ? (unsigned)(i * 255 / (colors > 1 ? colors - 1 : 1)) : 0;
        w.u8(v).u8(v).u8(v);
    }
    w.bytes(blocks);
    // The trailer can be left out, which yields a file that ends without one.
    if (trailer)
        w.u8(0x3B);
    return w.data;
}

Bytes GifImageBlock(int left, int top, int width, int height, bool interlaced, int m, const std::vector<int> &indices)
{
    Writer w;
    // An image descriptor with no local table, where 0x40 marks interlacing. The indices are
    // written as literals by GifLiteralData.
    w.u8(0x2C).u16((unsigned)left).u16((unsigned)top).u16((unsigned)width).u16((unsigned)height);
    w.u8(interlaced ? 0x40 : 0);
    w.bytes(GifLiteralData(m, indices));
    return w.data;
}

Bytes GifGraphicControl(int disposal, bool transparent, int index, int delay)
{
    Writer w;
    // The packed byte holds disposal in bits 2 to 4 and the transparency flag in bit 0; disposal 2
    // with transparency gives 0x09. Delay, transparent index and the block terminator follow.
    w.u8(0x21).u8(0xF9).u8(4).u8((unsigned)(((disposal & 7) << 2) | (transparent ? 1 : 0)));
    w.u16((unsigned)delay).u8((unsigned)index).u8(0);
    return w.data;
}

Bytes GifLocalBlock(int left, int top, int width, int height, const std::vector<std::array<int, 3>> &colors,
                    int min_code_size, const std::vector<int> &indices)
{
    int s = 0;
    // The local table is sized to the next power of two with at least two entries: 5 colours give
    // s = 2, so 8 entries, with black in the last three.
    while ((2u << s) < colors.size())
        ++s;
    Writer w;
    w.u8(0x2C).u16((unsigned)left).u16((unsigned)top).u16((unsigned)width).u16((unsigned)height);
    w.u8((unsigned)(0x80 | s));
    for (size_t i = 0; i < (2u << s); ++i) {
        std::array<int, 3> c = i < colors.size() ? colors[i] : std::array<int, 3>{0, 0, 0};
        w.u8((unsigned)c[0]).u8((unsigned)c[1]).u8((unsigned)c[2]);
    }
    w.bytes(GifLiteralData(min_code_size, indices));
    return w.data;
}

// PNG -------------------------------------------------------------------------------

namespace {

void PngWrite(png_structp png, png_bytep data, png_size_t length)
{
    // The I/O pointer is the Bytes set by png_set_write_fn, so libpng's output collects in memory.
    Bytes *out = static_cast<Bytes *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
void PngFlush(png_structp) {}
// Errors jump back to the setjmp in PngFile without printing anything. Warnings are dropped.
void PngQuietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngQuietWarning(png_structp, png_const_charp) {}

} // namespace

Bytes PngFile(const PngLayout &layout)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngQuietError, PngQuietWarning);
    png_infop info = png_create_info_struct(png);
    // Any libpng error lands here, frees both structs and returns an empty vector.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return Bytes();
    }
    png_set_write_fn(png, &out, PngWrite, PngFlush);
    png_set_IHDR(png, info, (png_uint_32)layout.width, (png_uint_32)layout.height, layout.bit_depth, layout.color_type,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // palette_rgb is read in whole triples; a trailing partial triple is ignored.
    for (size_t i = 0; i + 2 < layout.palette_rgb.size(); i += 3)
        palette.push_back(png_color{layout.palette_rgb[i], layout.palette_rgb[i + 1], layout.palette_rgb[i + 2]});
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), (int)palette.size());
    if (!layout.trns.empty())
        png_set_tRNS(png, info, layout.trns.data(), (int)layout.trns.size(), nullptr);
    if (layout.has_background) {
        png_color_16 bg;
        memset(&bg, 0, sizeof bg);
        bg.red = layout.background[0];
        bg.green = layout.background[1];
        bg.blue = layout.background[2];
        // Gray and palette layouts take their background from background[0]; for the palette index
        // it is cut to a byte.
        bg.gray = layout.background[0];
        bg.index = (png_byte)layout.background[0];
        png_set_bKGD(png, info, &bg);
    }
    png_write_info(png, info);
    if (layout.rows.empty()) {
        // The header alone, and the start of the image data: a reader learns
        // the size and then finds no rows.
        const png_byte zlib_start[2] = {0x78, 0x9C};
        png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), zlib_start, sizeof zlib_start);
        png_destroy_write_struct(&png, &info);
        return out;
    }
    // 16-bit rows are given little-endian, and libpng swaps each sample on writing.
    if (layout.bit_depth == 16)
        png_set_swap(png);
    // With Adam7, png_set_interlace_handling returns the pass count. Each pass is handed every
    // full row, and libpng picks out that pass's pixels. Rows are not checked against width,
    // height or depth.
    int passes = layout.interlaced ? png_set_interlace_handling(png) : 1;
    for (int p = 0; p < passes; ++p)
        for (const Bytes &row : layout.rows)
            png_write_row(png, const_cast<png_bytep>(row.data()));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// TIFF --------------------------------------------------------------------------------

Bytes TiffFile(const TiffLayout &layout)
{
    FILE *file = tmpfile();
    if (!file)
        return Bytes();
    // The temporary file is written through ImageStream. On an open failure it is closed here and
    // the result is empty.
    ImageStream stream(file);
    TIFF *tif = TiffStreamOpen(&stream, "test", "w");
    if (!tif) {
        fclose(file);
        return Bytes();
    }
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, (uint32_t)layout.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, (uint32_t)layout.height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, (uint16_t)layout.samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, (uint16_t)layout.bits);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, (uint16_t)layout.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, (uint16_t)layout.orientation);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, (uint16_t)layout.compression);
    // Stripped layouts use rows_per_strip rows per strip, with 0 meaning a single strip of the
    // whole height.
    if (!layout.tile)
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, (uint32_t)(layout.rows_per_strip ? layout.rows_per_strip : layout.height));
    if (layout.extra_alpha) {
        // Declares one extra sample per pixel as unassociated alpha.
        uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    if (!layout.map_r.empty())
        TIFFSetField(tif, TIFFTAG_COLORMAP, layout.map_r.data(), layout.map_g.data(), layout.map_b.data());
    if (layout.tile) {
        // Tiles of tile x tile pixels, each cut from the rows; parts past the
        // picture's edge stay 0.
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, (uint32_t)layout.tile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, (uint32_t)layout.tile);
        // Bytes per tile row: 3 samples of 8 bits on a 32-pixel tile give 32*24/8 = 96.
        size_t pixel_bits = (size_t)layout.samples * (size_t)layout.bits;
        size_t tile_row = (size_t)layout.tile * pixel_bits / 8;
        for (int ty = 0; ty < layout.height; ty += layout.tile)
            for (int tx = 0; tx < layout.width; tx += layout.tile) {
                Bytes tile(tile_row * (size_t)layout.tile, 0);
                // Byte offset of the tile's first column within a row: tx = 32 gives 96. For a
                // 40-pixel RGB row of 120 bytes, only 24 bytes are copied and the rest of the tile
                // stays zero.
                size_t from = (size_t)tx * pixel_bits / 8;
                for (int r = 0; r < layout.tile && ty + r < (int)layout.rows.size(); ++r) {
                    const Bytes &row = layout.rows[(size_t)(ty + r)];
                    for (size_t i = 0; i < tile_row && from + i < row.size(); ++i)
                        tile[(size_t)r * tile_row + i] = row[from + i];
                }
                // The last two arguments select depth plane 0 and sample 0, which fits contiguous
                // planar data.
                TIFFWriteTile(tif, tile.data(), (uint32_t)tx, (uint32_t)ty, 0, 0);
            }
    } else {
        for (size_t r = 0; r < layout.rows.size(); ++r)
            TIFFWriteScanline(tif, const_cast<uint8_t *>(layout.rows[r].data()), (uint32_t)r, 0);
    }
    // TIFFClose writes out the directory, so it must come before ReadAll.
    TIFFClose(tif);
    Bytes out = ReadAll(file);
    fclose(file);
    return out;
}

// JPEG ---------------------------------------------------------------------------------

Bytes JpegFile(int width, int height, int components, int color_space, const Bytes &pixels, bool adobe,
               bool progressive, const std::vector<JpegScan> &scans)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    // Errors go to libjpeg's default handler, which ends the process instead of returning.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates buffer and updates size as it writes. The buffer is copied out and freed
    // with free at the end.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = (JDIMENSION)width;
    cinfo.image_height = (JDIMENSION)height;
    cinfo.input_components = components;
    cinfo.in_color_space = (J_COLOR_SPACE)color_space;
    // jpeg_set_defaults reads in_color_space, so the colour space has to be set first.
    jpeg_set_defaults(&cinfo);
    if (adobe)
        cinfo.write_Adobe_marker = TRUE;
    // Quality 95, with quantisation values limited to the baseline range.
    jpeg_set_quality(&cinfo, 95, TRUE);
    if (progressive)
        jpeg_simple_progression(&cinfo);
    std::vector<jpeg_scan_info> script;
    for (const JpegScan &scan : scans) {
        // A negative component makes the scan cover all components; otherwise it covers only the
        // given one. ss and se give the spectral range, ah and al the successive approximation
        // bits.
        jpeg_scan_info info = {scan.component < 0 ? components : 1, {0, 1, 2, 3}, scan.ss, scan.se, scan.ah, scan.al};
        if (scan.component >= 0)
            info.component_index[0] = scan.component;
        script.push_back(info);
    }
    if (!script.empty()) {
        // A supplied script replaces the simple progression. script must stay alive until
        // compression finishes, which holds because it lives to the end of the function.
        cinfo.scan_info = script.data();
        cinfo.num_scans = (int)script.size();
    }
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // pixels holds rows top first, width*components bytes each, and must hold image_height of
        // them.
        JSAMPROW row = const_cast<JSAMPROW>(&pixels[(size_t)cinfo.next_scanline * width * components]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    free(buffer);
    return out;
}

void SetJpegDeclaredSize(Bytes &file, unsigned width, unsigned height)
{
    // Finds the first baseline or progressive frame header and overwrites its height and then its
    // width, high byte first. The two length bytes and the precision byte before them are left
    // alone. If no header is found, nothing changes.
    for (size_t i = 0; i + 8 < file.size(); ++i)
        if (file[i] == 0xFF && (file[i + 1] == 0xC0 || file[i + 1] == 0xC2)) {
            file[i + 5] = (uint8_t)(height >> 8);
            file[i + 6] = (uint8_t)height;
            file[i + 7] = (uint8_t)(width >> 8);
            file[i + 8] = (uint8_t)width;
            return;
        }
}

// PCX -----------------------------------------------------------------------------------

Bytes PcxFile(int bits, int planes, int width, int height, int bytes_per_line, const Bytes &data,
              const Bytes &header_map, const Bytes &tail)
{
    Writer w;
    // Header fields in order: manufacturer byte, version 5, run-length encoding and bits per
    // plane.
    w.u8(0x0A).u8(5).u8(1).u8((unsigned)bits);
    // The window is inclusive, so it ends at width-1 and height-1.
    w.u16(0).u16(0).u16((unsigned)(width - 1)).u16((unsigned)(height - 1));
    w.u16(72).u16(72);
    Bytes map = header_map;
    // The 16-colour map is padded with zeros or cut to exactly 48 bytes.
    map.resize(48, 0);
    w.bytes(map);
    w.u8(0).u8((unsigned)planes).u16((unsigned)bytes_per_line);
    // The 60 zeros complete the header at 4+8+4+48+4+60 = 128 bytes. Pixel data and any tail, such
    // as a 256-colour palette, follow it.
    w.fill(60, 0);
    w.bytes(data);
    w.bytes(tail);
    return w.data;
}

Bytes PcxEncode(const Bytes &decoded)
{
    Bytes out;
    for (size_t i = 0; i < decoded.size();) {
        size_t n = 1;
        // Runs are capped at 63, the largest count the low six bits can hold.
        while (i + n < decoded.size() && decoded[i + n] == decoded[i] && n < 63)
            ++n;
        // A run of two or more, or a single byte whose top two bits are set, is written as a count
        // byte and a value. So {5, 5, 5, 0xC1} becomes C3 05 C1 C1, and other bytes stand alone.
        if (n > 1 || (decoded[i] & 0xC0) == 0xC0) {
            out.push_back((uint8_t)(0xC0 | n));
            out.push_back(decoded[i]);
        } else {
            out.push_back(decoded[i]);
        }
        i += n;
    }
    return out;
}

// Large honest pictures ------------------------------------------------------------

// Colour of pixel (x, y), y from the top, of the honest pictures: bands
// that survive JPEG's loss.
RGBQUAD Band(int x, int y, int w, int h)
{
    RGBQUAD c;
    // int64 keeps 160*x from overflowing on very wide pictures. Red runs from 40 to below 200
    // across the width, e.g. x = 50 of 100 gives 120, and green runs from 30 to below 210 down the
    // height.
    c.rgbRed = (uint8_t)(40 + 160 * (int64_t)x / w);
    c.rgbGreen = (uint8_t)(30 + 180 * (int64_t)y / h);
    c.rgbBlue = 120;
    c.rgbReserved = 0;
    return c;
}

// Interleaved samples of a picture in bands, top row first.
Bytes BandSamples(int w, int h, bool alpha)
{
    Bytes s;
    // Three or four bytes per pixel; the alpha sample is a constant 200.
    s.reserve((size_t)w * h * (alpha ? 4 : 3));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            RGBQUAD c = Band(x, y, w, h);
            s.push_back(c.rgbRed);
            s.push_back(c.rgbGreen);
            s.push_back(c.rgbBlue);
            if (alpha)
                s.push_back(200);
        }
    return s;
}

Bytes JpegBands(int w, int h, bool progressive)
{
    // RGB input with no Adobe marker and no custom scan script.
    return samples::JpegFile(w, h, 3, JCS_RGB, BandSamples(w, h, false), false, progressive);
}

Bytes PngBands(int w, int h, bool alpha, bool interlaced)
{
    samples::PngLayout s;
    s.width = w;
    s.height = h;
    s.color_type = alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    s.interlaced = interlaced;
    const Bytes all = BandSamples(w, h, alpha);
    // Splits the interleaved samples into rows of w*3 or w*4 bytes.
    const size_t row = (size_t)w * (alpha ? 4 : 3);
    for (int y = 0; y < h; ++y)
        s.rows.emplace_back(all.begin() + (long)(row * y), all.begin() + (long)(row * (y + 1)));
    return samples::PngFile(s);
}

Bytes TiffBands(int w, int h)
{
    samples::TiffLayout s;
    s.width = w;
    s.height = h;
    s.samples = 3;
    s.photometric = PHOTOMETRIC_RGB;
    // Strips of 16 rows, so tall pictures span many strips.
    s.rows_per_strip = 16;
    const Bytes all = BandSamples(w, h, false);
    for (int y = 0; y < h; ++y)
        s.rows.emplace_back(all.begin() + (long)((size_t)w * 3 * y), all.begin() + (long)((size_t)w * 3 * (y + 1)));
    return samples::TiffFile(s);
}

// A 32-bit run-length TGA in bands: each row of one colour, in runs of
// 128 pixels.
Bytes TgaRows(int w, int h)
{
    Writer f;
    // Type 10 header, 32 bits per pixel, descriptor 0x20 so rows run top first, as Band expects.
    f.u8(0).u8(0).u8(10).u16(0).u16(0).u8(0).u16(0).u16(0).u16((unsigned)w).u16((unsigned)h).u8(32).u8(0x20);
    for (int y = 0; y < h; ++y) {
        // Band(0, y) gives the whole row one colour, so each run packet can repeat a single pixel.
        RGBQUAD c = Band(0, y, w, h);
        for (int x = 0; x < w; x += 128) {
            int n = w - x < 128 ? w - x : 128;
            // A run packet 0x80|(n-1) followed by one pixel in blue, green, red, alpha order: w =
            // 300 gives runs of 128, 128 and 44.
            f.u8(0x80 | (unsigned)(n - 1)).u8(c.rgbBlue).u8(c.rgbGreen).u8(c.rgbRed).u8(200);
        }
    }
    return f.data;
}

// A 24-bit PCX (three planes) in bands: each row of one colour.
Bytes PcxRows(int w, int h)
{
    Bytes data;
    for (int y = 0; y < h; ++y) {
        RGBQUAD c = Band(0, y, w, h);
        // Every row holds three plane lines of red, green and blue. Each is encoded on its own,
        // into ceil(w/63) count and value pairs.
        for (uint8_t v : {c.rgbRed, c.rgbGreen, c.rgbBlue}) {
            Bytes line = samples::PcxEncode(Bytes((size_t)w, v));
            data.insert(data.end(), line.begin(), line.end());
        }
    }
    return samples::PcxFile(8, 3, w, h, w, data);
}

RGBQUAD Shade(int index)
{
    RGBQUAD c;
    // Red rises and green falls with the index, so each of the 256 entries differs.
    c.rgbRed = (uint8_t)index;
    c.rgbGreen = (uint8_t)(255 - index);
    c.rgbBlue = 90;
    c.rgbReserved = 0;
    return c;
}

// A picture of 256 shades, row y of shade y mod 256, as an 8-bit GIF.
Bytes GifRows(int w, int h)
{
    DibImage image(w, h, 8, FORMAT_GIF);
    for (int i = 0; i < 256; ++i)
        image.SetPaletteColor((uint8_t)i, Shade(i));
    for (int y = 0; y < h; ++y)
        memset(image.info.pixels + (size_t)(h - 1 - y) * image.GetRowBytes(), y % 256, (size_t)w);
    return Encode(image, FORMAT_GIF);
}

// The same as an RLE8 BMP file: every row in runs of 255.
Bytes BmpRle8Rows(int w, int h)
{
    Writer data;
    // RLE8 rows go bottom first. Each is runs of at most 255 pixels of index y mod 256, closed by
    // an end-of-line pair; an end-of-bitmap pair follows the last row.
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; x += 255)
            data.u8((unsigned)(w - x < 255 ? w - x : 255)).u8((unsigned)(y % 256));
        data.u8(0).u8(0);
    }
    data.u8(0).u8(1);
    Writer f;
    // Pixel data starts after the 14-byte file header, the 40-byte info header and a 256-entry
    // palette of 4 bytes each, at 1078.
    const uint32_t offset = 14 + 40 + 1024;
    f.u16(0x4D42).u32(offset + (uint32_t)data.data.size()).u32(0).u32(offset);
    // Positive height for bottom-up rows, 1 plane, 8 bits, RLE8 compression and the size of the
    // encoded data.
    f.u32(40).u32((uint32_t)w).u32((uint32_t)h).u16(1).u16(8).u32(1).u32((uint32_t)data.data.size());
    f.u32(2835).u32(2835).u32(256).u32(0);
    for (int i = 0; i < 256; ++i) {
        RGBQUAD c = Shade(i);
        f.u8(c.rgbBlue).u8(c.rgbGreen).u8(c.rgbRed).u8(0);
    }
    f.bytes(data.data);
    return f.data;
}

int64_t RowsWithinBudget(int64_t width, int bits)
{
    // Rounds the depth up to 1, 4, 8 or 24. The per-row cost is the 4-byte-aligned stride, plus
    // width more when bits exceed 24, plus 8*width.
    const int64_t depth = bits <= 1 ? 1 : bits <= 4 ? 4 : bits <= 8 ? 8 : 24;
    const int64_t row = ((width * depth + 31) / 32) * 4 + (bits > 24 ? width : 0) + 8 * width;
    const int64_t fixed = 40 + (depth <= 8 ? 4 << depth : 0);
    // Width 100 at 8 bits costs 100 + 800 = 900 per row and 40 + 1024 = 1064 fixed, so the result
    // is (kPictureBudget - 1064) / 900.
    return ((int64_t)kPictureBudget - fixed) / row;
}

// Seeds ----------------------------------------------------------------------------------

std::vector<Seed> SeedFiles()
{
    std::vector<Seed> seeds;
    // Results that come back empty are dropped, so a failing encoder means a missing seed, not an
    // empty file.
    auto add = [&](const char *codec, const char *name, const Bytes &data) {
        if (!data.empty())
            seeds.push_back(Seed{codec, name, data});
    };
    // Four patterns at different depths are shared by the codecs below.
    DibImage p1 = Pattern(9, 5, 1), p4 = Pattern(7, 6, 4), p8 = Pattern(6, 5, 8), p24 = Pattern(5, 4, 24);
    add("bmp", "p1.bmp", Encode(p1, FORMAT_BMP));
    add("bmp", "p8.bmp", Encode(p8, FORMAT_BMP));
    add("bmp", "p24.bmp", Encode(p24, FORMAT_BMP));
    {
        Writer w; // RLE8 4 x 2
        w.u16(0x4D42).u32(0).u32(0).u32(14 + 40 + 1024);
        w.u32(40).u32(4).u32(2).u16(1).u16(8).u32(1).u32(0).u32(2835).u32(2835).u32(0).u32(0);
        for (int i = 0; i < 256; ++i)
            w.u8((unsigned)i).u8((unsigned)i).u8((unsigned)i).u8(0);
        w.u8(3).u8(7).u8(0).u8(0).u8(2).u8(9).u8(0).u8(1);
        add("bmp", "rle8.bmp", w.data);
    }
    {
        // 16 bits a pixel: 5-5-5 without masks, 5-6-5 with bit-field masks.
        auto bmp16 = [](int compression) {
            // With bit-field compression, three 4-byte masks follow the info header and move the
            // pixel offset on by 12.
            int masks = compression == 3 ? 12 : 0;
            Writer w;
            w.u16(0x4D42).u32((uint32_t)(14 + 40 + masks + 16)).u32(0).u32((uint32_t)(14 + 40 + masks));
            w.u32(40).u32(3).u32(2).u16(1).u16(16).u32((uint32_t)compression).u32(16).u32(2835).u32(2835);
            w.u32(0).u32(0);
            if (compression == 3)
                w.u32(0xF800).u32(0x07E0).u32(0x001F);
            // Three 2-byte pixels plus 2 bytes of padding make an 8-byte row. Two rows make the 16
            // bytes that the size fields declare.
            for (int y = 0; y < 2; ++y) {
                for (int x = 0; x < 3; ++x)
                    w.u16((unsigned)(0x1234 * (x + 1) + 0x0F0F * y));
                w.u16(0);
            }
            return w.data;
        };
        add("bmp", "rgb555.bmp", bmp16(0));
        add("bmp", "rgb565.bmp", bmp16(3));
    }
    add("gif", "p4.gif", Encode(p4, FORMAT_GIF));
    add("gif", "p8.gif", Encode(p8, FORMAT_GIF));
    {
        DibImage *frames[2] = {&p4, &p4};
        add("gif", "multi.gif", EncodeMulti(frames, 2, FORMAT_GIF));
        std::vector<int> idx;
        // 15 indices fill the 3 x 5 interlaced frame. With m = 2 they can use all four colours of
        // the global table.
        for (int i = 0; i < 15; ++i)
            idx.push_back(i % 4);
        add("gif", "interlaced.gif", GifFile(3, 5, 4, GifImageBlock(0, 0, 3, 5, true, 2, idx)));
    }
    {
        // Three frames left in place and restored, the later two with local
        // tables and transparency, inside the first.
        std::vector<int> full(20);
        for (size_t i = 0; i < full.size(); ++i)
            full[i] = (int)(i % 4);
        // The first frame gets disposal 1 and no transparency; the two later frames are
        // transparent on index 0 and index 3.
        Bytes blocks = GifGraphicControl(1, false, 0, 10);
        Bytes f0 = GifImageBlock(0, 0, 5, 4, false, 2, full);
        Bytes g1 = GifGraphicControl(1, true, 0, 10);
        Bytes f1 = GifLocalBlock(1, 1, 3, 2, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, 2, {1, 2, 0, 3, 0, 1});
        Bytes g2 = GifGraphicControl(2, true, 3, 10);
        // Index 4 needs three bits, so this frame uses minimum code size 3 and an 8-entry local
        // table.
        Bytes f2 = GifLocalBlock(2, 0, 2, 3, {{9, 9, 9}, {200, 100, 50}, {255, 255, 255}, {1, 2, 3}, {4, 5, 6}}, 3,
                                 {0, 1, 2, 3, 4, 1});
        // Each graphic control block goes just before the image it governs.
        for (const Bytes *b : {&f0, &g1, &f1, &g2, &f2})
            blocks.insert(blocks.end(), b->begin(), b->end());
        add("gif", "local-palettes.gif", GifFile(5, 4, 4, blocks));
    }
    add("jpeg", "p24.jpg", Encode(p24, FORMAT_JPEG));
    {
        DibImage gray = Pattern(8, 8, 24);
        gray.ToGray();
        add("jpeg", "gray.jpg", Encode(gray, FORMAT_JPEG));
        Bytes rgb;
        // 16 x 16 RGB samples, top row first, coded as a progressive JPEG by the simple
        // progression.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                rgb.insert(rgb.end(), {(uint8_t)(x * 16), (uint8_t)(y * 16), (uint8_t)((x ^ y) * 16)});
        add("jpeg", "progressive.jpg", JpegFile(16, 16, 3, JCS_RGB, rgb, false, true));
    }
    add("png", "p8.png", Encode(p8, FORMAT_PNG));
    add("png", "p24.png", Encode(p24, FORMAT_PNG));
    {
        DibImage rgba = Pattern(4, 3, 24);
        rgba.AlphaCreate();
        // The alpha plane is set to 128 for every pixel.
        rgba.AlphaSet(128);
        add("png", "rgba.png", Encode(rgba, FORMAT_PNG));
        PngLayout s;
        s.width = 5;
        s.height = 5;
        s.bit_depth = 2;
        s.color_type = PNG_COLOR_TYPE_GRAY;
        s.interlaced = true;
        // Five 2-bit pixels take 10 bits, so each row is two bytes. Odd rows shift the first byte
        // left by one bit so that rows differ.
        for (int y = 0; y < 5; ++y)
            s.rows.push_back(Bytes{(uint8_t)(0x1B << (y % 2)), 0x40});
        add("png", "gray2-interlaced.png", PngFile(s));
        PngLayout rgb;
        rgb.width = 9;
        rgb.height = 9;
        rgb.interlaced = true;
        for (int y = 0; y < 9; ++y) {
            Bytes row;
            // Each row holds 27 bytes, three samples for each of nine pixels.
            for (int x = 0; x < 9; ++x)
                row.insert(row.end(), {(uint8_t)(x * 28), (uint8_t)(y * 28), (uint8_t)(x * y)});
            rgb.rows.push_back(row);
        }
        add("png", "rgb8-interlaced.png", PngFile(rgb));
    }
    add("ico", "p4.ico", Encode(p4, FORMAT_ICO));
    add("ico", "p8.ico", Encode(p8, FORMAT_ICO));
    add("tiff", "p8.tif", Encode(p8, FORMAT_TIFF));
    add("tiff", "p24.tif", Encode(p24, FORMAT_TIFF));
    add("tiff", "p1.tif", Encode(p1, FORMAT_TIFF));
    {
        DibImage *pages[2] = {&p8, &p4};
        add("tiff", "multi.tif", EncodeMulti(pages, 2, FORMAT_TIFF));
    }
    {
        // Tiled at 32 x 32 (one full tile, parts of three), and 16 bits a sample.
        TiffLayout tiled;
        tiled.width = 40;
        tiled.height = 36;
        tiled.samples = 3;
        tiled.photometric = PHOTOMETRIC_RGB;
        tiled.tile = 32;
        // 40 x 36 pixels in 32-pixel tiles: one full tile at (0,0) and partial tiles at (32,0),
        // (0,32) and (32,32).
        for (int y = 0; y < 36; ++y) {
            Bytes row;
            for (int x = 0; x < 40; ++x)
                row.insert(row.end(), {(uint8_t)(x * 6), (uint8_t)(y * 7), (uint8_t)(x + y)});
            tiled.rows.push_back(row);
        }
        add("tiff", "rgb-tiled.tif", TiffFile(tiled));
        tiled.samples = 1;
        tiled.photometric = PHOTOMETRIC_MINISBLACK;
        // The gray variant keeps only the first 40 bytes of each RGB row, one sample per pixel.
        for (Bytes &row : tiled.rows)
            row.resize(40);
        add("tiff", "gray-tiled.tif", TiffFile(tiled));
        TiffLayout wide;
        wide.width = 3;
        wide.height = 2;
        wide.bits = 16;
        // Three 16-bit samples make 6 bytes per row.
        wide.rows = {Bytes{0x00, 0x10, 0xFF, 0x80, 0x34, 0x12}, Bytes{0xFF, 0xFF, 0x00, 0x00, 0x01, 0x02}};
        add("tiff", "gray16.tif", TiffFile(wide));
        wide.samples = 3;
        wide.photometric = PHOTOMETRIC_RGB;
        wide.rows.clear();
        for (int y = 0; y < 2; ++y) {
            Bytes row;
            // Nine pairs make 18 bytes, three pixels of three 16-bit samples.
            for (int i = 0; i < 9; ++i)
                row.insert(row.end(), {(uint8_t)(i * 7), (uint8_t)(y * 100 + i * 9)});
            wide.rows.push_back(row);
        }
        add("tiff", "rgb16.tif", TiffFile(wide));
        wide.samples = 1;
        wide.bits = 8;
        wide.photometric = PHOTOMETRIC_PALETTE;
        wide.rows = {Bytes{0, 1, 2}, Bytes{3, 1, 0}};
        // An 8-bit palette image needs colour maps of 256 entries; only the first four are
        // non-zero.
        wide.map_r.assign(256, 0);
        wide.map_g.assign(256, 0);
        wide.map_b.assign(256, 0);
        for (int i = 0; i < 4; ++i) {
            wide.map_r[(size_t)i] = (uint16_t)(i * 20000);
            wide.map_b[(size_t)i] = (uint16_t)(65535 - i * 15000);
        }
        add("tiff", "palette16-few.tif", TiffFile(wide));
    }
    add("tga", "p8.tga", Encode(p8, FORMAT_TGA));
    add("tga", "p24.tga", Encode(p24, FORMAT_TGA));
    {
        Writer w; // type 10, 32 bits, 3 x 2, one run and one literal packet a row
        w.u8(0).u8(0).u8(10).u16(0).u16(0).u8(0).u16(0).u16(0).u16(3).u16(2).u8(32).u8(0x20);
        for (int y = 0; y < 2; ++y) {
            // A run packet repeats its pixel twice and a literal packet adds one more, filling the
            // 3-pixel row.
            w.u8(0x81).u8(10).u8(20).u8(30).u8(255);
            w.u8(0x00).u8(1).u8(2).u8(3).u8(4);
        }
        add("tga", "rle32.tga", w.data);
    }
    {
        Bytes decoded;
        // A 4 x 4 picture where each byte is x*16+y, encoded as one stream of 16 bytes.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                decoded.push_back((uint8_t)(x * 16 + y));
        Bytes palette;
        for (int i = 0; i < 256; ++i) {
            palette.push_back((uint8_t)i);
            palette.push_back((uint8_t)(255 - i));
            palette.push_back((uint8_t)(i / 2));
        }
        // The tail is a marker byte followed by the 768-byte palette.
        Bytes tail{0x0C};
        tail.insert(tail.end(), palette.begin(), palette.end());
        add("pcx", "p8.pcx", PcxFile(8, 1, 4, 4, 4, PcxEncode(decoded), Bytes(), tail));
        Bytes mono{0xF0, 0x0F, 0xAA, 0x55};
        // An 8-pixel 1-bit line takes one byte, so the four bytes are four lines.
        add("pcx", "p1.pcx", PcxFile(1, 1, 8, 4, 1, PcxEncode(mono)));
        Bytes rgb;
        // Each row holds three planes of two bytes, plane k first: values k*100 + x*10 + y.
        for (int y = 0; y < 2; ++y)
            for (int k = 0; k < 3; ++k)
                for (int x = 0; x < 2; ++x)
                    rgb.push_back((uint8_t)(k * 100 + x * 10 + y));
        add("pcx", "p24.pcx", PcxFile(8, 3, 2, 2, 2, PcxEncode(rgb)));
    }
    return seeds;
}

} // namespace samples
