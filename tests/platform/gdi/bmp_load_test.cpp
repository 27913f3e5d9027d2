// LoadImageA of BMP files in their variants, and of broken files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/kernel.h"
#include "support/temp_dir.h"

namespace {

// The picture every variant stores: 5 x 3, top row first, as palette indices
// into K R G B W.
const int kW = 5, kH = 3;
// Rows are stored top first; each value indexes kRgb.
const int kImage[kH][kW] = {
    {1, 2, 3, 0, 4},
    {4, 0, 1, 2, 3},
    {3, 3, 2, 1, 0},
};
// Unlike RGBQUAD, each entry here is red, green, blue.
const BYTE kRgb[5][3] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

COLORREF ColorOf(int index) { return RGB(kRgb[index][0], kRgb[index][1], kRgb[index][2]); }

// Writes little-endian values: u16 puts the low byte first and u32 the low half first, so
// u32(0x12345678) appends 78 56 34 12; pad4 adds zero bytes until the bytes since row_start are a
// multiple of 4.
struct Bytes {
    std::vector<uint8_t> v;
    void u8(unsigned x) { v.push_back(uint8_t(x)); }
    void u16(unsigned x) { u8(x & 0xFF); u8((x >> 8) & 0xFF); }
    void u32(uint32_t x) { u16(x & 0xFFFF); u16(x >> 16); }
    void pad4(size_t row_start) { while ((v.size() - row_start) % 4) u8(0); }
};

enum class Kind { Pal1, Pal4, Pal8, Rgb555, Bf565, Rgb24, Rgb24TopDown, Rgb32, Bf32Swapped, Core8, Core24, Rle8, Rle4, V4Rgb565 };

// Pixel rows (bottom-up unless top-down) of the picture in one layout.
void PutPixels(Bytes &b, Kind kind, bool top_down)
{
    // r counts rows in storage order; for bottom-up files r = 0 writes kImage[2], the bottom row.
    for (int r = 0; r < kH; ++r) {
        int y = top_down ? r : kH - 1 - r;
        size_t start = b.v.size();
        // Only white (index 4) sets a bit, so every other colour turns black; in row 0, x = 4 sets
        // 0x08, and pad4 then adds three bytes.
        if (kind == Kind::Pal1) {
            unsigned byte = 0;
            for (int x = 0; x < kW; ++x)
                if (kImage[y][x] == 4)
                    byte |= 0x80u >> x;
            b.u8(byte);
        } else if (kind == Kind::Pal4) {
            // Two pixels per byte, high nibble first; five pixels take three bytes, the last with
            // a zero low nibble.
            for (int x = 0; x < kW; x += 2)
                b.u8((kImage[y][x] << 4) | (x + 1 < kW ? kImage[y][x + 1] : 0));
        } else if (kind == Kind::Pal8 || kind == Kind::Core8) {
            for (int x = 0; x < kW; ++x)
                b.u8(kImage[y][x]);
        } else {
            for (int x = 0; x < kW; ++x) {
                const BYTE *c = kRgb[kImage[y][x]];
                switch (kind) {
                case Kind::Rgb555:
                    // 5 bits per channel with red at bits 10 to 14; white becomes 0x7FFF.
                    b.u16(((c[0] >> 3) << 10) | ((c[1] >> 3) << 5) | (c[2] >> 3));
                    break;
                case Kind::Bf565:
                case Kind::V4Rgb565:
                    // Green gets 6 bits, matching the masks 0xF800, 0x07E0 and 0x001F.
                    b.u16(((c[0] >> 3) << 11) | ((c[1] >> 2) << 5) | (c[2] >> 3));
                    break;
                case Kind::Rgb32:
                    // The fourth byte is non-zero, yet the expected colours ignore it, so the
                    // loader must not read it as colour.
                    b.u8(c[2]), b.u8(c[1]), b.u8(c[0]), b.u8(0xAA);
                    break;
                case Kind::Bf32Swapped: // red in the low byte
                    // Red first, matching the masks with red at 0x0000FF.
                    b.u8(c[0]), b.u8(c[1]), b.u8(c[2]), b.u8(0);
                    break;
                default:
                    // Blue, green, red; a 15-byte row is padded to 16.
                    b.u8(c[2]), b.u8(c[1]), b.u8(c[0]);
                }
            }
        }
        b.pad4(start);
    }
}

// Stores the bottom row in absolute mode (0, count, data padded to an even length) and the others
// as count-value runs; in RLE4 a run's byte repeats the colour in both nibbles, so colour 3
// becomes 0x33.
void PutRle(Bytes &b, bool four)
{
    for (int r = 0; r < kH; ++r) {
        int y = kH - 1 - r;
        if (r == 0) {
            // Absolute mode for the bottom row.
            b.u8(0);
            b.u8(kW);
            size_t start = b.v.size();
            if (four) {
                for (int x = 0; x < kW; x += 2)
                    b.u8((kImage[y][x] << 4) | (x + 1 < kW ? kImage[y][x + 1] : 0));
            } else {
                for (int x = 0; x < kW; ++x)
                    b.u8(kImage[y][x]);
            }
            // RLE8 writes five data bytes and RLE4 three, both odd, so each gets one pad byte.
            if ((b.v.size() - start) & 1)
                b.u8(0);
        } else {
            for (int x = 0; x < kW;) {
                int n = 1;
                while (x + n < kW && kImage[y][x + n] == kImage[y][x])
                    ++n;
                b.u8(n);
                b.u8(four ? (kImage[y][x] << 4) | kImage[y][x] : kImage[y][x]);
                x += n;
            }
        }
        // 0, 0 ends a line; 0, 1 after the last row ends the bitmap.
        b.u8(0);
        b.u8(0); // end of line
    }
    b.u8(0);
    b.u8(1); // end of bitmap
}

std::vector<uint8_t> MakeBmp(Kind kind)
{
    bool core = kind == Kind::Core8 || kind == Kind::Core24;
    bool top_down = kind == Kind::Rgb24TopDown;
    int bpp = 24;
    DWORD compression = BI_RGB;
    std::vector<DWORD> masks;
    int colors = 0;
    DWORD header_size = 40;
    switch (kind) {
    case Kind::Pal1: bpp = 1; colors = 2; break;
    case Kind::Pal4: bpp = 4; colors = 5; break;
    case Kind::Pal8: bpp = 8; colors = 5; break;
    // A core header has no colour count, so the table must have all 256 entries; the loop writes
    // the five colours and fills the rest with black.
    case Kind::Core8: bpp = 8; colors = 256; break;
    case Kind::Rgb555: bpp = 16; break;
    case Kind::Bf565: bpp = 16; compression = BI_BITFIELDS; masks = {0xF800, 0x07E0, 0x001F}; break;
    case Kind::V4Rgb565: bpp = 16; compression = BI_BITFIELDS; header_size = 108; break;
    case Kind::Rgb32: bpp = 32; break;
    case Kind::Bf32Swapped: bpp = 32; compression = BI_BITFIELDS; masks = {0x0000FF, 0x00FF00, 0xFF0000}; break;
    case Kind::Rle8: bpp = 8; colors = 5; compression = BI_RLE8; break;
    case Kind::Rle4: bpp = 4; colors = 5; compression = BI_RLE4; break;
    default: break;
    }
    // Core headers are 12 bytes with 16-bit fields, and their table entries are 3 bytes with no
    // reserved byte.
    if (core)
        header_size = 12;
    Bytes pixels;
    if (kind == Kind::Rle8 || kind == Kind::Rle4)
        PutRle(pixels, kind == Kind::Rle4);
    else
        PutPixels(pixels, kind, top_down);

    Bytes h;
    h.u32(header_size);
    if (core) {
        h.u16(kW);
        h.u16(kH);
        h.u16(1);
        h.u16(bpp);
    } else {
        h.u32(kW);
        // A negative height marks the rows as stored top first.
        h.u32(uint32_t(top_down ? -kH : kH));
        h.u16(1);
        h.u16(bpp);
        h.u32(compression);
        h.u32(uint32_t(pixels.v.size()));
        h.u32(2835);
        h.u32(2835);
        h.u32(kind == Kind::Pal1 ? 0 : uint32_t(colors)); // 0: the full table
        h.u32(0);
        // The 108-byte header carries the red, green and blue masks and a zero alpha mask inside
        // itself, then zeros up to its size; that is why masks stays empty for this kind.
        if (header_size == 108) {
            h.u32(0xF800);
            h.u32(0x07E0);
            h.u32(0x001F);
            h.u32(0);
            while (h.v.size() < 108)
                h.u8(0);
        }
    }
    // With a 40-byte header, BI_BITFIELDS masks follow straight after it.
    for (DWORD m : masks)
        h.u32(m);
    for (int i = 0; i < colors; ++i) {
        // The 1-bit table is black then white (kRgb[4]).
        int index = kind == Kind::Pal1 ? (i ? 4 : 0) : (i < 5 ? i : 0);
        h.u8(kRgb[index][2]);
        h.u8(kRgb[index][1]);
        h.u8(kRgb[index][0]);
        if (!core)
            h.u8(0);
    }
    Bytes f;
    f.u8('B');
    f.u8('M');
    // The file size counts the 14-byte file header, the info header with its masks and table, and
    // the pixels; the next field, the pixel offset, leaves out the pixels.
    f.u32(uint32_t(14 + h.v.size() + pixels.v.size()));
    f.u32(0);
    f.u32(uint32_t(14 + h.v.size()));
    f.v.insert(f.v.end(), h.v.begin(), h.v.end());
    f.v.insert(f.v.end(), pixels.v.begin(), pixels.v.end());
    return f.v;
}

// If fopen fails the path is still returned, so the following load fails; empty data gives a
// zero-length file.
std::string WriteTemp(const PrivateTempDir &dir, const std::string &name, const std::vector<uint8_t> &data)
{
    std::string path = dir.Path(name);
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f) {
        if (!data.empty())
            std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }
    return path;
}

HBITMAP Load(const std::string &path)
{
    // LR_CREATEDIBSECTION keeps the file's depth and gives a pixel pointer, which the variant test
    // checks.
    return static_cast<HBITMAP>(LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0,
                                           LR_LOADFROMFILE | LR_CREATEDIBSECTION));
}

struct Variant {
    Kind kind;
    int bpp; // of the loaded bitmap
    const char *name;
};

class BmpVariants : public ::testing::TestWithParam<Variant> {};

TEST_P(BmpVariants, LoadsThePictureWithItsDepth)
{
    const Variant &v = GetParam();
    const PrivateTempDir dir;
    std::string path = WriteTemp(dir, std::string("variant_") + v.name + ".bmp", MakeBmp(v.kind));
    HBITMAP b = Load(path);
    ASSERT_NE(b, nullptr);
    BITMAP bm{};
    ASSERT_EQ(GetObject(b, sizeof bm, &bm), int(sizeof bm));
    EXPECT_EQ(bm.bmWidth, kW);
    EXPECT_EQ(bm.bmHeight, kH);
    EXPECT_EQ(bm.bmBitsPixel, v.bpp);
    EXPECT_NE(bm.bmBits, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, b);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            int index = kImage[y][x];
            // In the 1-bit file every colour but white was stored as black.
            if (v.kind == Kind::Pal1)
                index = index == 4 ? 4 : 0;
            EXPECT_EQ(GetPixel(dc, x, y), ColorOf(index)) << "x " << x << " y " << y;
        }
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(b);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BmpVariants,
    ::testing::Values(Variant{Kind::Pal1, 1, "pal1"}, Variant{Kind::Pal4, 4, "pal4"}, Variant{Kind::Pal8, 8, "pal8"},
                      Variant{Kind::Rgb555, 16, "rgb555"}, Variant{Kind::Bf565, 16, "bitfields565"},
                      Variant{Kind::Rgb24, 24, "rgb24"}, Variant{Kind::Rgb24TopDown, 24, "rgb24_top_down"},
                      Variant{Kind::Rgb32, 32, "rgb32"}, Variant{Kind::Bf32Swapped, 32, "bitfields32"},
                      Variant{Kind::Core8, 8, "os2_pal8"}, Variant{Kind::Core24, 24, "os2_rgb24"},
                      Variant{Kind::Rle8, 8, "rle8"}, Variant{Kind::Rle4, 4, "rle4"},
                      Variant{Kind::V4Rgb565, 16, "v4_565"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BmpLoad, PathsWithBackslashesAndDeviceBitmaps)
{
    const PrivateTempDir dir;
    std::string path = WriteTemp(dir, "slash_test.bmp", MakeBmp(Kind::Pal8));
    std::string windows_path = path;
    // The loader must accept backslash separators as well.
    for (char &c : windows_path)
        if (c == '/')
            c = '\\';
    HBITMAP b = Load(windows_path);
    ASSERT_NE(b, nullptr);
    DeleteObject(b);
    // Without LR_CREATEDIBSECTION: a bitmap in the display's format.
    b = static_cast<HBITMAP>(LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    ASSERT_NE(b, nullptr);
    BITMAP bm{};
    GetObject(b, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    EXPECT_EQ(bm.bmBits, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, b);
    EXPECT_EQ(GetPixel(dc, 0, 0), ColorOf(kImage[0][0]));
    EXPECT_EQ(GetPixel(dc, 4, 2), ColorOf(kImage[2][4]));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(b);
}

TEST(BmpLoad, BrokenFilesAreRefusedWithoutHarm)
{
    const PrivateTempDir dir;
    std::vector<uint8_t> good = MakeBmp(Kind::Rgb24);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> cases;
    cases.emplace_back("empty", std::vector<uint8_t>{});
    cases.emplace_back("header_only", std::vector<uint8_t>(good.begin(), good.begin() + 20));
    cases.emplace_back("truncated_pixels", std::vector<uint8_t>(good.begin(), good.end() - 10));
    auto patch = [&](const char *name, size_t offset, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> f = good;
        for (size_t i = 0; i < bytes.size(); ++i)
            f[offset + i] = bytes[i];
        cases.emplace_back(name, f);
    };
    // Offsets follow MakeBmp's layout: header size at 14, width 18, height 22, bit count 28,
    // compression 30.
    patch("bad_magic", 0, {'X', 'Y'});
    patch("zero_width", 18, {0, 0, 0, 0});
    patch("zero_height", 22, {0, 0, 0, 0});
    patch("seven_bits", 28, {7, 0});
    patch("huge", 18, {0x30, 0x75, 0, 0, 0x30, 0x75, 0, 0}); // 30000 x 30000 with a few bytes
    patch("unknown_compression", 30, {9, 0, 0, 0});
    patch("huge_header", 14, {0xFF, 0xFF, 0, 0});
    {
        std::vector<uint8_t> f = MakeBmp(Kind::Bf565);
        // Overlapping red and green masks.
        uint32_t overlap = 0x0FE0;
        // Byte 14 + 40 is the red mask of the 565 file; 0x0FE0 shares bits with green's 0x07E0.
        std::memcpy(f.data() + 14 + 40, &overlap, 4);
        cases.emplace_back("overlapping_masks", f);
    }
    {
        std::vector<uint8_t> f = MakeBmp(Kind::Rle8);
        int32_t negative = -kH; // RLE cannot be top-down
        std::memcpy(f.data() + 22, &negative, 4);
        cases.emplace_back("rle_top_down", f);
    }
    for (const auto &c : cases) {
        std::string path = WriteTemp(dir, "broken_" + c.first + ".bmp", c.second);
        EXPECT_EQ(Load(path), nullptr) << c.first;
    }
    // A missing file and a non-bitmap type also give nullptr.
    EXPECT_EQ(Load(dir.Path("no_such_file.bmp")), nullptr);
    EXPECT_EQ(LoadImageA(nullptr, "x.bmp", 1 /* IMAGE_ICON */, 0, 0, LR_LOADFROMFILE), nullptr);
}

TEST(BmpLoad, RleCodesOutsideThePictureAreIgnored)
{
    std::vector<uint8_t> f = MakeBmp(Kind::Rle8);
    size_t pixels = f.size();
    uint32_t offset;
    // Bytes 10 to 13 hold the pixel offset; resizing to it drops the pixel data.
    std::memcpy(&offset, f.data() + 10, 4);
    f.resize(offset);
    // A run far too long, a delta past the right edge and past the top, a
    // cut-off absolute run.
    const uint8_t rle[] = {200, 1, 0, 2, 250, 0, 3, 2, 0, 2, 0, 200, 9, 4, 0, 40, 1, 2};
    // Traced: a run of 200 red on the bottom row, a delta 250 right, a run of 3 green, a delta 200
    // up, a run of 9 white, then an absolute run of 40 with only two bytes left.
    f.insert(f.end(), rle, rle + sizeof rle);
    (void)pixels;
    uint32_t size = uint32_t(f.size());
    // The file size and biSizeImage at 14 + 20 are rewritten for the new length.
    std::memcpy(f.data() + 2, &size, 4);
    uint32_t image = sizeof rle;
    std::memcpy(f.data() + 14 + 20, &image, 4);
    const PrivateTempDir dir;
    HBITMAP b = Load(WriteTemp(dir, "rle_wild.bmp", f));
    ASSERT_NE(b, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, b);
    // The run of 200 red pixels fills the bottom row and stops at its end.
    for (int x = 0; x < kW; ++x)
        EXPECT_EQ(GetPixel(dc, x, kH - 1), ColorOf(1));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(b);
}

TEST(BmpLoad, ColourTableOfALoadedBitmap)
{
    const PrivateTempDir dir;
    HBITMAP b = Load(WriteTemp(dir, "table.bmp", MakeBmp(Kind::Pal8)));
    ASSERT_NE(b, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, b);
    RGBQUAD table[256];
    // The count is 5, from the header's colour count.
    ASSERT_EQ(GetDIBColorTable(dc, 0, 256, table), 5u);
    EXPECT_EQ(table[1].rgbRed, 255);
    EXPECT_EQ(table[1].rgbGreen, 0);
    EXPECT_EQ(table[4].rgbBlue, 255);
    // From entry 3 only two remain, so table[0] is entry 3, blue.
    EXPECT_EQ(GetDIBColorTable(dc, 3, 256, table), 2u);
    EXPECT_EQ(table[0].rgbBlue, 255);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(b);
}

// A bitmap resource is a BMP file without its 14-byte file header.
const std::vector<uint8_t> kResourceBitmap = [] {
    std::vector<uint8_t> f = MakeBmp(Kind::Pal8);
    return std::vector<uint8_t>(f.begin() + 14, f.end());
}();
// The resource sits under RT_BITMAP with id 4711; id 4712 has no entry, so the last load fails.
const ResourceEntry kResources[] = {
    {RT_BITMAP, MAKEINTRESOURCE(4711), kResourceBitmap.data(), DWORD(kResourceBitmap.size())},
};
const ResourceTable kTable(kResources, 1);

TEST(BmpLoad, BitmapResources)
{
    HANDLE h = LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(4711), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
    ASSERT_NE(h, nullptr);
    HBITMAP b = static_cast<HBITMAP>(h);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, b);
    EXPECT_EQ(GetPixel(dc, 0, 0), ColorOf(kImage[0][0]));
    EXPECT_EQ(GetPixel(dc, 3, 1), ColorOf(kImage[1][3]));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(b);
    EXPECT_EQ(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(4712), IMAGE_BITMAP, 0, 0, 0), nullptr);
}

} // namespace
