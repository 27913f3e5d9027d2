// DibImage: creation, copying, hand-over, palette and pixel access.
#include "image/dib_image.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "image/image_stream.h"

namespace {
// Upper bound on a whole block in bytes. The setter caps it at INT32_MAX, so the 32-bit header
// size fields always fit.
uint64_t block_limit = INT32_MAX;
} // namespace

uint64_t DibImageGetBlockLimit() { return block_limit; }

// Values above INT32_MAX are cut to it. Smaller values tighten the limit for later Create calls.
void DibImageSetBlockLimit(uint64_t bytes) { block_limit = bytes < (uint64_t)INT32_MAX ? bytes : INT32_MAX; }

// Reorders COLORREF's red, green and blue into RGBQUAD's blue-first layout, with the reserved byte
// set to 0.
RGBQUAD RgbToQuad(COLORREF color)
{
    RGBQUAD quad;
    quad.rgbRed = GetRValue(color);
    quad.rgbGreen = GetGValue(color);
    quad.rgbBlue = GetBValue(color);
    quad.rgbReserved = 0;
    return quad;
}

COLORREF QuadToRgb(RGBQUAD quad) { return RGB(quad.rgbRed, quad.rgbGreen, quad.rgbBlue); }

DibImage::DibImage(int format) { Init(format); }

DibImage::DibImage(int32_t width, int32_t height, int32_t bits, int format)
{
    Init(format);
    Create(width, height, bits, format);
}

// With with_pixels false, only the geometry and palette are copied, and the pixel rows stay zero
// from Create.
DibImage::DibImage(const DibImage &source, bool with_pixels, bool with_selection, bool with_alpha)
{
    Init(source.info.format);
    Copy(source, with_pixels, with_selection, with_alpha);
}

DibImage::DibImage(const DibImage &source)
{
    Init(source.info.format);
    Copy(source, true, true, true);
}

DibImage::DibImage(const char *path, int format)
{
    Init(format);
    Load(path, format);
}

DibImage::DibImage(FILE *file, int format)
{
    Init(format);
    LoadFromFile(file, format);
}

DibImage::DibImage(ImageStream &stream, int format)
{
    Init(format);
    Read(stream, format);
}

DibImage::DibImage(const void *buffer, uint32_t size, int format)
{
    Init(format);
    LoadFromMemory(buffer, size, format);
}

// The parameter is already a separate copy, so assigning an image to itself never reaches Copy's
// self check.
DibImage &DibImage::operator=(DibImage value)
{
    Copy(value, true, true, true);
    return *this;
}

DibImage::~DibImage()
{
    // An image that shares from another leaves the block and planes to their owner.
    if (block && !info.shared_from)
        FreeBuffers();
}

void DibImage::FreeBuffers()
{
    // A sharing image only forgets the borrowed pointers.
    if (info.shared_from) {
        block = selection = alpha = nullptr;
        return;
    }
    free(selection);
    free(alpha);
    free(block);
    selection = alpha = block = nullptr;
}

void DibImage::Init(int format)
{
    block = nullptr;
    selection = nullptr;
    alpha = nullptr;
    // header and info are zeroed whole, then the non-zero defaults are set. A transparent_index of
    // -1 means no transparent colour.
    memset(&header, 0, sizeof header);
    header.biSize = sizeof(BITMAPINFOHEADER);
    memset(&info, 0, sizeof info);
    info.format = format;
    info.jpeg_quality = 75;
    info.alpha_max = 255;
    info.transparent_index = -1;
    info.enabled = 1;
    SetXDpi(72);
    SetYDpi(72);
}

void DibImage::SetError(const char *text)
{
    // strncpy leaves no terminator when the text fills the buffer, so the last byte is forced to
    // 0. Longer texts are cut at 255 characters, and null becomes empty text.
    strncpy(info.error_text, text ? text : "", sizeof info.error_text - 1);
    info.error_text[sizeof info.error_text - 1] = 0;
}

void *DibImage::Create(int32_t width, int32_t height, int32_t bits, int format)
{
    // The old block is freed only when this image owns it.
    if (block && !info.shared_from)
        free(block);
    block = nullptr;
    if (info.shared_from) {
        // A viewing image never frees or replaces its source's planes.
        selection = alpha = nullptr;
        info.shared_from = nullptr;
    }

    // Depths round up to a supported one. 2 becomes 4, 5 to 8 become 8, anything above 8 becomes
    // 24, and 0 or negatives become 1.
    if (bits <= 1)
        bits = 1;
    else if (bits <= 4)
        bits = 4;
    else if (bits <= 8)
        bits = 8;
    else
        bits = 24;
    // Indexed depths get a full palette of 2^bits entries, while 24-bit images get none.
    uint32_t colors = bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;

    // Sizes the 32-bit header fields cannot hold are refused, before any
    // byte count is computed in 32 bits.
    if (width <= 0 || height <= 0)
        return nullptr;
    // Rows are padded to a multiple of 4 bytes. Width 10 at 24 bits is 240 bits; adding 31 gives
    // 271, shifting right by 5 gives 8 words, and times 4 gives 32 bytes.
    uint64_t row_bytes = (((uint64_t)width * (uint64_t)bits + 31) >> 5) << 2;
    // The block is the header, plus 4 bytes per palette entry, plus the rows. A 10 by 2 image at 8
    // bits has 12-byte rows, so the block is 40 + 1024 + 24 = 1088 bytes.
    uint64_t total = sizeof(BITMAPINFOHEADER) + (uint64_t)colors * 4 + row_bytes * (uint64_t)height;
    // Also keeps width*height, which sizes the alpha and selection planes, within INT32_MAX. On
    // refusal the image has no block, and header keeps its earlier values.
    if (total > block_limit || (uint64_t)width * (uint64_t)height > (uint64_t)INT32_MAX)
        return nullptr;

    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = (WORD)bits;
    header.biCompression = 0;
    // Fits a DWORD, because total was already limited above.
    header.biSizeImage = (DWORD)(row_bytes * (uint64_t)height);
    header.biClrImportant = 0;
    header.biClrUsed = colors;
    info.color_kind = bits <= 8 ? COLOR_KIND_INDEXED : COLOR_KIND_RGB;
    info.row_bytes = (uint32_t)row_bytes;
    info.format = format;

    // Zero-filled, so that rows a short file leaves unfilled read as 0.
    block = static_cast<uint8_t *>(calloc(1, (size_t)total));
    if (!block)
        return nullptr;

    // The old planes match the old size. An existing mask is therefore replaced by an empty one of
    // the new size, and any alpha plane is dropped.
    if (selection) {
        free(selection);
        selection = static_cast<uint8_t *>(calloc(1, PlaneSize()));
        ResetSelectionBox();
    }
    if (alpha)
        AlphaDelete();

    // The header is written at the start of the block, so the block alone is a packed DIB.
    // info.pixels then points past the header and palette.
    memcpy(block, &header, sizeof header);
    info.pixels = GetBits();
    return block;
}

void DibImage::Copy(const DibImage &source, bool with_pixels, bool with_selection, bool with_alpha)
{
    // Copying from oneself would free the source before reading it.
    if (&source == this)
        return;
    // The source's info arrives first, bringing its format, background, dpi and transparency
    // settings. This image's own shared_from survives through Create, so a borrowed block is
    // dropped rather than freed. It is cleared afterwards because the new block is owned.
    ImageInfo saved = source.info;
    DibImage *keep_link = info.shared_from;
    info = saved;
    info.shared_from = keep_link;
    Create(source.header.biWidth, source.header.biHeight, source.header.biBitCount, source.info.format);
    info.shared_from = nullptr;
    if (with_pixels && block && source.block) {
        // Copies the whole block, header and palette included. The sizes match after Create, so
        // the minimum only guards the copy.
        memcpy(block, source.block, GetSize() < source.GetSize() ? GetSize() : source.GetSize());
    } else if (block && source.block) {
        // Without pixels, the palette is still copied, up to 256 entries.
        SetPalette(source.GetPalette(), source.header.biClrUsed < 256 ? source.header.biClrUsed : 256);
    }
    if (!block)
        return;
    // Planes are copied only when requested and present. Otherwise whatever Create left remains:
    // an empty mask if this image had one, and no alpha.
    if (with_selection && source.selection) {
        free(selection);
        selection = static_cast<uint8_t *>(malloc(PlaneSize()));
        if (selection)
            memcpy(selection, source.selection, PlaneSize());
    }
    if (with_alpha && source.alpha) {
        free(alpha);
        alpha = static_cast<uint8_t *>(malloc(PlaneSize()));
        if (alpha)
            memcpy(alpha, source.alpha, PlaneSize());
    }
    // Points into this image's block rather than the source's.
    info.pixels = GetBits();
}

void DibImage::CopyInfo(const DibImage &source)
{
    // Only an image without a block takes the source's info. An image with pixels keeps its own
    // row_bytes and pixels, which describe its block.
    if (!block)
        info = source.info;
}

void DibImage::TakeOver(DibImage &source)
{
    if (&source == this)
        return;
    // This image's buffers are freed, or only forgotten if shared. The source is then zeroed and
    // left without buffers, so its destructor frees nothing.
    FreeBuffers();
    header = source.header;
    info = source.info;
    block = source.block;
    selection = source.selection;
    alpha = source.alpha;
    memset(&source.header, 0, sizeof source.header);
    memset(&source.info, 0, sizeof source.info);
    source.block = nullptr;
    source.selection = nullptr;
    source.alpha = nullptr;
}

void DibImage::ShareFrom(DibImage *source)
{
    if (!source)
        return;
    // The view copies header and info and points at the source's buffers. shared_from stops
    // FreeBuffers, Create and the destructor from freeing those buffers, so the source must
    // outlive the view.
    header = source->header;
    info = source->info;
    block = source->block;
    selection = source->selection;
    alpha = source->alpha;
    info.shared_from = source;
}

uint8_t *DibImage::GetBits() const
{
    if (!block)
        return nullptr;
    // Pixel rows start after the header and 4 bytes per palette entry. At 8 bits that is 40 +
    // 256*4 = 1064 bytes in.
    return block + header.biSize + header.biClrUsed * 4;
}

RGBQUAD *DibImage::GetPalette() const
{
    if (!block || header.biClrUsed == 0)
        return nullptr;
    return reinterpret_cast<RGBQUAD *>(block + sizeof(BITMAPINFOHEADER));
}

// The same layout sum as Create's total.
uint32_t DibImage::GetSize() const { return header.biSize + header.biClrUsed * 4 + header.biSizeImage; }

bool DibImage::IsInside(int32_t x, int32_t y) const
{
    return x >= 0 && x < header.biWidth && y >= 0 && y < header.biHeight;
}

void DibImage::Clear(uint8_t value)
{
    if (block)
        memset(GetBits(), value, header.biSizeImage);
}

void DibImage::SwapRedBlue(uint8_t *buffer, uint32_t length) const
{
    // Only palette-free rows are swapped, one triple at a time. length is capped at one row, and a
    // trailing partial triple is left as is.
    if (!buffer || header.biClrUsed != 0)
        return;
    if (length > info.row_bytes)
        length = info.row_bytes;
    for (uint32_t i = 0; i + 2 < length; i += 3) {
        uint8_t t = buffer[i];
        buffer[i] = buffer[i + 2];
        buffer[i + 2] = t;
    }
}

// Palette ----------------------------------------------------------------

void DibImage::SetPaletteColor(uint8_t index, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha_byte)
{
    RGBQUAD *palette = GetPalette();
    // An index beyond the palette is ignored, for example index 3 on a 1-bit image.
    if (!palette || index >= header.biClrUsed)
        return;
    palette[index].rgbBlue = blue;
    palette[index].rgbGreen = green;
    palette[index].rgbRed = red;
    palette[index].rgbReserved = alpha_byte;
}

void DibImage::SetPaletteColor(uint8_t index, RGBQUAD color)
{
    SetPaletteColor(index, color.rgbRed, color.rgbGreen, color.rgbBlue, color.rgbReserved);
}

void DibImage::SetPaletteColor(uint8_t index, COLORREF color)
{
    // A COLORREF carries no alpha, so the entry's reserved byte becomes 0.
    SetPaletteColor(index, GetRValue(color), GetGValue(color), GetBValue(color), 0);
}

RGBQUAD DibImage::GetPaletteColor(uint8_t index) const
{
    RGBQUAD none = {0, 0, 0, 0};
    RGBQUAD *palette = GetPalette();
    if (!palette || index >= header.biClrUsed)
        return none;
    return palette[index];
}

bool DibImage::GetPaletteRgb(int index, uint8_t *red, uint8_t *green, uint8_t *blue) const
{
    RGBQUAD *palette = GetPalette();
    if (!palette || index < 0 || (uint32_t)index >= header.biClrUsed)
        return false;
    *red = palette[index].rgbRed;
    *green = palette[index].rgbGreen;
    *blue = palette[index].rgbBlue;
    return true;
}

void DibImage::SetPalette(uint32_t count, const uint8_t *reds, const uint8_t *greens, const uint8_t *blues)
{
    RGBQUAD *palette = GetPalette();
    if (!palette || !reds)
        return;
    // A missing green or blue array falls back to the previous array, so passing only reds yields
    // gray entries of those levels.
    if (!greens)
        greens = reds;
    if (!blues)
        blues = greens;
    // Writes at most biClrUsed entries, so 256 given colours on a 16-colour image fill 16.
    uint32_t n = count < header.biClrUsed ? count : header.biClrUsed;
    for (uint32_t i = 0; i < n; ++i) {
        palette[i].rgbRed = reds[i];
        palette[i].rgbGreen = greens[i];
        palette[i].rgbBlue = blues[i];
    }
}

void DibImage::SetPalette(const uint8_t *rgb, uint32_t count)
{
    RGBQUAD *palette = GetPalette();
    if (!palette || !rgb)
        return;
    uint32_t n = count < header.biClrUsed ? count : header.biClrUsed;
    for (uint32_t i = 0; i < n; ++i) {
        palette[i].rgbRed = rgb[i * 3];
        palette[i].rgbGreen = rgb[i * 3 + 1];
        palette[i].rgbBlue = rgb[i * 3 + 2];
    }
}

void DibImage::SetPalette(const RGBQUAD *entries, uint32_t count)
{
    RGBQUAD *palette = GetPalette();
    if (!palette || !entries)
        return;
    // The byte count is computed in 64 bits and capped at the palette size. memmove allows entries
    // to overlap this palette.
    uint64_t bytes = (uint64_t)count * 4;
    if (bytes > GetPaletteSize())
        bytes = GetPaletteSize();
    memmove(palette, entries, (size_t)bytes);
}

void DibImage::SetGrayPalette()
{
    RGBQUAD *palette = GetPalette();
    if (!palette)
        return;
    uint32_t n = header.biClrUsed;
    if (n < 2)
        return;
    for (uint32_t i = 0; i < n; ++i) {
        // The step is the integer 255/(n-1). Two colours give 0 and 255, 16 colours step by 17 up
        // to 255, and 256 colours step by 1.
        uint8_t v = (uint8_t)((255 / (n - 1)) * i);
        palette[i].rgbBlue = palette[i].rgbGreen = palette[i].rgbRed = v;
    }
}

void DibImage::BlendPalette(COLORREF color, uint32_t percent)
{
    RGBQUAD *palette = GetPalette();
    if (!palette)
        return;
    // percent is the target colour's weight. At 25 percent, red 200 blended toward 0 gives
    // (200*75)/100 = 150.
    if (percent > 100)
        percent = 100;
    uint32_t r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
    for (uint32_t i = 0; i < header.biClrUsed; ++i) {
        palette[i].rgbBlue = (uint8_t)((palette[i].rgbBlue * (100 - percent) + b * percent) / 100);
        palette[i].rgbGreen = (uint8_t)((palette[i].rgbGreen * (100 - percent) + g * percent) / 100);
        palette[i].rgbRed = (uint8_t)((palette[i].rgbRed * (100 - percent) + r * percent) / 100);
    }
}

uint8_t DibImage::GetNearestIndex(RGBQUAD color) const
{
    RGBQUAD *palette = GetPalette();
    if (!palette)
        return 0;
    // Uses squared RGB distance, whose largest value is 3*255*255 = 195075. The start value 200000
    // is above it, so the first entry is always taken. Ties keep the lower index, and an exact
    // match returns at once.
    long best = 200000;
    uint8_t best_index = 0;
    for (uint32_t i = 0; i < header.biClrUsed; ++i) {
        long db = (long)palette[i].rgbBlue - color.rgbBlue;
        long dg = (long)palette[i].rgbGreen - color.rgbGreen;
        long dr = (long)palette[i].rgbRed - color.rgbRed;
        long d = db * db + dg * dg + dr * dr;
        if (d == 0)
            return (uint8_t)i;
        if (d < best) {
            best = d;
            best_index = (uint8_t)i;
        }
    }
    return best_index;
}

// Pixels -------------------------------------------------------------------

uint8_t DibImage::GetPixelIndex(int32_t x, int32_t y) const
{
    if (!block || header.biClrUsed == 0)
        return 0;
    // Outside the image, an indexed read gives the transparent index if one is set, otherwise 0.
    if (!IsInside(x, y))
        return info.transparent_index != -1 ? (uint8_t)info.transparent_index : 0;
    const uint8_t *row = info.pixels + (size_t)y * info.row_bytes;
    switch (header.biBitCount) {
    case 8: return row[x];
    // Even x sits in the high nibble. x = 2 reads byte 1 shifted by 4, and x = 3 reads the low
    // nibble of byte 1.
    case 4: return (uint8_t)((row[x >> 1] >> (4 - 4 * (x & 1))) & 0x0F);
    // The leftmost pixel sits in the top bit. x = 10 reads byte 1, bit 7 - 2 = 5.
    case 1: return (uint8_t)((row[x >> 3] >> (7 - (x & 7))) & 1);
    default: return 0;
    }
}

void DibImage::SetPixelIndex(int32_t x, int32_t y, uint8_t index)
{
    if (!block || header.biClrUsed == 0 || !IsInside(x, y))
        return;
    uint8_t *row = info.pixels + (size_t)y * info.row_bytes;
    switch (header.biBitCount) {
    case 8: row[x] = index; break;
    case 4: {
        int shift = 4 - 4 * (x & 1);
        // Clears only the target nibble, then ORs in the index masked to 4 bits, so the
        // neighbouring pixel keeps its value.
        row[x >> 1] = (uint8_t)((row[x >> 1] & ~(0x0F << shift)) | ((index & 0x0F) << shift));
        break;
    }
    case 1: {
        int shift = 7 - (x & 7);
        row[x >> 3] = (uint8_t)((row[x >> 3] & ~(1 << shift)) | ((index & 1) << shift));
        break;
    }
    default: break;
    }
}

RGBQUAD DibImage::GetPixelColor(int32_t x, int32_t y) const
{
    // Outside the image, an indexed image with a transparent index returns that palette colour.
    // Otherwise, including when there is no block, the background is returned.
    if (!block || !IsInside(x, y)) {
        if (block && info.transparent_index != -1 && header.biBitCount < 24)
            return GetPaletteColor((uint8_t)info.transparent_index);
        return info.background;
    }
    if (header.biClrUsed)
        return GetPaletteColor(GetPixelIndex(x, y));
    const uint8_t *p = info.pixels + (size_t)y * info.row_bytes + (size_t)x * 3;
    RGBQUAD color;
    color.rgbBlue = p[0];
    color.rgbGreen = p[1];
    color.rgbRed = p[2];
    // 24-bit pixels hold no alpha, so the reserved byte comes from the background.
    color.rgbReserved = info.background.rgbReserved;
    return color;
}

void DibImage::SetPixelColor(int32_t x, int32_t y, RGBQUAD color)
{
    if (!block || !IsInside(x, y))
        return;
    if (header.biClrUsed) {
        // An indexed image takes the nearest existing palette entry and never adds a colour.
        SetPixelIndex(x, y, GetNearestIndex(color));
        return;
    }
    uint8_t *p = info.pixels + (size_t)y * info.row_bytes + (size_t)x * 3;
    p[0] = color.rgbBlue;
    p[1] = color.rgbGreen;
    p[2] = color.rgbRed;
}

void DibImage::SetPixelColor(int32_t x, int32_t y, COLORREF color) { SetPixelColor(x, y, RgbToQuad(color)); }
