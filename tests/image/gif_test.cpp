#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "image/dib_image.h"
#include "image/gif_image.h"
#include "image/image_stream.h"
#include "image/sample_files.h"

using samples::Bytes;
using samples::GifFile;
using samples::GifGraphicControl;
using samples::GifImageBlock;

namespace {

std::vector<int> Indices(int n, int modulo)
{
    std::vector<int> v;
    for (int i = 0; i < n; ++i)
        v.push_back(i % modulo);
    return v;
}

bool Equal(const DibImage &a, const DibImage &b)
{
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight())
        return false;
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth(); ++x)
            if (a.GetPixelIndex(x, y) != b.GetPixelIndex(x, y))
                return false;
    return true;
}

} // namespace

TEST(Gif, SignatureAndFrameRange)
{
    DibImage image;
    image.SetError("old");
    Bytes file = GifFile(2, 1, 2, GifImageBlock(0, 0, 2, 1, false, 2, {0, 1}));
    Bytes bad = file;
    bad[3] = '7';
    bad[0] = 'J';
    EXPECT_FALSE(samples::Decode(image, bad, FORMAT_GIF));
    EXPECT_STREQ(image.GetLastError(), "");
    image.info.frame_to_read = 1;
    EXPECT_FALSE(samples::Decode(image, file, FORMAT_GIF));
    image.info.frame_to_read = 0;
    ASSERT_TRUE(samples::Decode(image, file, FORMAT_GIF));
    EXPECT_EQ(image.info.frame_count, 1);
    EXPECT_EQ(image.GetPixelIndex(1, 0), 1);
}

TEST(Gif, DepthFromTheColourCount)
{
    struct Case {
        int colors, bits;
    } cases[] = {{2, 1}, {4, 4}, {16, 4}, {32, 8}, {256, 8}};
    for (const Case &c : cases) {
        int m = c.colors <= 4 ? 2 : c.colors <= 16 ? 4 : 8;
        std::vector<int> idx = Indices(6, c.colors);
        DibImage image;
        ASSERT_TRUE(samples::Decode(image, GifFile(3, 2, c.colors, GifImageBlock(0, 0, 3, 2, false, m, idx)),
                                    FORMAT_GIF));
        EXPECT_EQ(image.GetBpp(), c.bits) << c.colors;
        // Rows from the top: 0 1 2 / 3 4 5 (mod colours).
        EXPECT_EQ(image.GetPixelIndex(0, 1), 0);
        EXPECT_EQ(image.GetPixelIndex(2, 1), 2 % c.colors);
        EXPECT_EQ(image.GetPixelIndex(0, 0), 3 % c.colors);
        EXPECT_EQ(image.GetPixelIndex(2, 0), 5 % c.colors);
        EXPECT_EQ(image.GetPaletteColor(1).rgbRed, 255 / (c.colors - 1));
        EXPECT_EQ(image.info.format, FORMAT_GIF);
    }
}

TEST(Gif, InterlacedLinesEachFindTheirRow)
{
    for (int height : {1, 2, 3, 5, 9}) {
        // Lines come in pass order; give each line its file row as value.
        std::vector<int> order;
        for (int y = 0; y < height; y += 8) order.push_back(y);
        for (int y = 4; y < height; y += 8) order.push_back(y);
        for (int y = 2; y < height; y += 4) order.push_back(y);
        for (int y = 1; y < height; y += 2) order.push_back(y);
        std::vector<int> idx;
        for (int row : order)
            for (int x = 0; x < 2; ++x)
                idx.push_back(row);
        DibImage image;
        ASSERT_TRUE(samples::Decode(image, GifFile(2, height, 16, GifImageBlock(0, 0, 2, height, true, 4, idx)),
                                    FORMAT_GIF))
            << height;
        for (int row = 0; row < height; ++row)
            EXPECT_EQ(image.GetPixelIndex(1, height - 1 - row), row) << height;
    }
}

TEST(Gif, GraphicControlSetsTransparencyAndWhiteEntries)
{
    Bytes blocks = GifGraphicControl(0, true, 3, 25);
    Bytes image_block = GifImageBlock(0, 0, 2, 1, false, 4, {3, 1});
    blocks.insert(blocks.end(), image_block.begin(), image_block.end());
    DibImage image;
    ASSERT_TRUE(samples::Decode(image, GifFile(2, 1, 8, blocks), FORMAT_GIF));
    EXPECT_EQ(image.info.transparent_index, 3);
    EXPECT_EQ(image.info.frame_delay, 25u);
    ASSERT_EQ(image.GetBpp(), 4);
    // Entries past the file's 8 turn white.
    EXPECT_EQ(image.GetPaletteColor(8).rgbRed, 255);
    EXPECT_EQ(image.GetPaletteColor(15).rgbBlue, 255);
    EXPECT_EQ(image.GetPaletteColor(7).rgbRed, 255);
    EXPECT_EQ(image.GetPaletteColor(1).rgbRed, 36);
}

TEST(Gif, FramesComposeWhenLeftInPlace)
{
    // Screen 4 x 2. Frame 0 fills it with 1; frame 1 (disposal 1 before it)
    // covers the top-left 2 x 1 with 2, transparent index 0 elsewhere.
    Bytes blocks = GifGraphicControl(1, true, 0, 0);
    std::vector<int> ones(8, 1);
    Bytes f0 = GifImageBlock(0, 0, 4, 2, false, 2, ones);
    blocks.insert(blocks.end(), f0.begin(), f0.end());
    Bytes g1 = GifGraphicControl(1, true, 0, 0);
    blocks.insert(blocks.end(), g1.begin(), g1.end());
    Bytes f1 = GifImageBlock(0, 0, 2, 1, false, 2, {2, 2});
    blocks.insert(blocks.end(), f1.begin(), f1.end());
    Bytes f2 = GifImageBlock(2, 1, 2, 1, false, 2, {3, 0});
    blocks.insert(blocks.end(), f2.begin(), f2.end());
    Bytes file = GifFile(4, 2, 4, blocks);

    DibImage first;
    ASSERT_TRUE(samples::Decode(first, file, FORMAT_GIF));
    EXPECT_EQ(first.info.frame_count, 3);

    DibImage second;
    second.info.frame_to_read = 1;
    ASSERT_TRUE(samples::Decode(second, file, FORMAT_GIF));
    ASSERT_EQ(second.GetWidth(), 4);
    ASSERT_EQ(second.GetHeight(), 2);
    // The frame's rows lie at the top of the screen.
    EXPECT_EQ(second.GetPixelIndex(0, 1), 2);
    EXPECT_EQ(second.GetPixelIndex(1, 1), 2);
    EXPECT_EQ(second.GetPixelIndex(2, 1), 1);
    EXPECT_EQ(second.GetPixelIndex(0, 0), 1);
    EXPECT_EQ(second.info.transparent_index, 0);

    DibImage third;
    third.info.frame_to_read = 2;
    ASSERT_TRUE(samples::Decode(third, file, FORMAT_GIF));
    EXPECT_EQ(third.GetPixelIndex(0, 1), 2); // kept from frame 1
    EXPECT_EQ(third.GetPixelIndex(2, 0), 3); // frame 2 at the bottom right
    EXPECT_EQ(third.GetPixelIndex(3, 0), 1); // its transparent pixel
    third.info.frame_to_read = 3;
    EXPECT_FALSE(samples::Decode(third, file, FORMAT_GIF));
}

namespace {

// An extension block of the given label and sub-blocks.
Bytes GifExtension(int label, const std::vector<Bytes> &sub_blocks)
{
    samples::Writer w;
    w.u8(0x21).u8((unsigned)label);
    for (const Bytes &b : sub_blocks)
        w.u8((unsigned)b.size()).bytes(b);
    w.u8(0);
    return w.data;
}

Bytes Text(const char *s) { return Bytes(s, s + strlen(s)); }

Bytes Join(const std::vector<Bytes> &parts)
{
    Bytes all;
    for (const Bytes &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

} // namespace

TEST(Gif, UnusedExtensionsAreSkippedBlockByBlock)
{
    // Application blocks as other tools write them (one whose second
    // sub-block is 3 bytes long, like the looping block's), plain text and
    // an unknown label, all before the image.
    Bytes extensions = Join({
        GifExtension(0xFF, {Text("XMP DataXMP"), Bytes{1, 9, 0}, Bytes(200, 'x'), Bytes{0x3F}}),
        GifExtension(0xFF, {Text("ICCRGBG1012"), Bytes(255, 7), Bytes(40, 8)}),
        GifExtension(0xFF, {Text("GAMMA"), Bytes{2, 2}}),
        GifExtension(0x01, {Bytes(12, 0), Text("caption")}),
        GifExtension(0x99, {Bytes{1, 2, 3}}),
    });
    Bytes image_block = GifImageBlock(0, 0, 2, 1, false, 2, {1, 3});
    Bytes file = GifFile(2, 1, 4, Join({extensions, image_block}));
    DibImage image;
    ASSERT_TRUE(samples::Decode(image, file, FORMAT_GIF));
    EXPECT_EQ(image.info.frame_count, 1);
    EXPECT_EQ(image.GetPixelIndex(0, 0), 1);
    EXPECT_EQ(image.GetPixelIndex(1, 0), 3);
    EXPECT_EQ(image.GetPixelColor(0, 0).rgbRed, 85);
    {
        GifImage gif;
        ImageStream stream(file.data(), (int32_t)file.size());
        ASSERT_TRUE(gif.Decode(stream));
        EXPECT_EQ(gif.GetLoopCount(), 0);
    }

    // The looping block is still read.
    Bytes looping = Join({GifExtension(0xFF, {Text("NETSCAPE2.0"), Bytes{1, 7, 1}}), image_block});
    Bytes loops = GifFile(2, 1, 4, looping);
    GifImage gif;
    ImageStream stream(loops.data(), (int32_t)loops.size());
    ASSERT_TRUE(gif.Decode(stream));
    EXPECT_EQ(gif.GetLoopCount(), 263);

    // A file cut short inside such a block has no image to give.
    Bytes cut = GifFile(2, 1, 4, Bytes(extensions.begin(), extensions.begin() + 100), false);
    DibImage none;
    EXPECT_FALSE(samples::Decode(none, cut, FORMAT_GIF));
}

TEST(Gif, LaterFrameInItsOwnColoursInsideItsRectangle)
{
    // Screen 4 x 3 with the global grays 0, 85, 170, 255. Frame 0 fills it
    // with 85; frame 1 (left in place) covers 2 x 2 at (1, 1) with a local
    // table of its own.
    auto file_with = [](bool transparent, const std::vector<std::array<int, 3>> &local) {
        return GifFile(4, 3, 4,
                       Join({GifGraphicControl(1, false, 0, 0), GifImageBlock(0, 0, 4, 3, false, 2, std::vector<int>(12, 1)),
                             GifGraphicControl(1, transparent, 0, 0),
                             samples::GifLocalBlock(1, 1, 2, 2, local, 2, {1, 2, 0, 3})}));
    };
    struct Expect {
        int x, y; // y from the top
        uint8_t gray_or_red, green, blue;
    };
    auto check = [](const DibImage &image, const std::vector<Expect> &expect) {
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                uint8_t r = 85, g = 85, b = 85;
                for (const Expect &e : expect)
                    if (e.x == x && e.y == y) {
                        r = e.gray_or_red;
                        g = e.green;
                        b = e.blue;
                    }
                RGBQUAD c = image.GetPixelColor(x, 2 - y);
                EXPECT_EQ(c.rgbRed, r) << x << "," << y;
                EXPECT_EQ(c.rgbGreen, g) << x << "," << y;
                EXPECT_EQ(c.rgbBlue, b) << x << "," << y;
            }
    };

    // Its colours all in the kept palette, in another order; no transparency,
    // so every pixel of the rectangle is drawn and none outside it.
    DibImage fits;
    fits.info.frame_to_read = 1;
    ASSERT_TRUE(samples::Decode(
        fits, file_with(false, {{{0, 0, 0}}, {{255, 255, 255}}, {{85, 85, 85}}, {{170, 170, 170}}}), FORMAT_GIF));
    ASSERT_EQ(fits.GetWidth(), 4);
    ASSERT_EQ(fits.GetHeight(), 3);
    ASSERT_EQ(fits.GetBpp(), 4);
    EXPECT_EQ(fits.GetPixelIndex(1, 1), 3);
    EXPECT_EQ(fits.GetPixelIndex(2, 1), 1);
    EXPECT_EQ(fits.GetPixelIndex(1, 0), 0);
    EXPECT_EQ(fits.GetPixelIndex(2, 0), 2);
    check(fits, {{1, 1, 255, 255, 255}, {2, 1, 85, 85, 85}, {1, 2, 0, 0, 0}, {2, 2, 170, 170, 170}});

    // Red is not in the kept palette: the picture turns 24-bit. Index 0 is
    // transparent and leaves the pixel under it.
    DibImage wide;
    wide.info.frame_to_read = 1;
    ASSERT_TRUE(samples::Decode(
        wide, file_with(true, {{{0, 0, 0}}, {{255, 0, 0}}, {{170, 170, 170}}, {{255, 255, 255}}}), FORMAT_GIF));
    ASSERT_EQ(wide.GetBpp(), 24);
    EXPECT_EQ(wide.info.transparent_index, -1);
    check(wide, {{1, 1, 255, 0, 0}, {2, 1, 170, 170, 170}, {2, 2, 255, 255, 255}});
}

TEST(Gif, OneBitEncodingByHand)
{
    DibImage image(1, 1, 1);
    image.SetPaletteColor(1, 255, 255, 255, 0);
    Bytes file = samples::Encode(image, FORMAT_GIF);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(memcmp(file.data(), "GIF89a", 6), 0);
    EXPECT_EQ(file[10], 0x80); // global table of 2 entries
    // Header 13, table 6, graphic control 8, descriptor 10, code size.
    size_t at = 13 + 6 + 8 + 10;
    EXPECT_EQ(file[at - 10], 0x2C);
    EXPECT_EQ(file[at], 2);
    Bytes data(file.begin() + (long)at + 1, file.begin() + (long)at + 5);
    EXPECT_EQ(data, (Bytes{0x02, 0x44, 0x01, 0x00}));
    EXPECT_EQ(file.back(), 0x3B);
}

TEST(Gif, EncoderRefusalsAndComment)
{
    DibImage rgb = samples::Pattern(2, 2, 24);
    EXPECT_TRUE(samples::Encode(rgb, FORMAT_GIF).empty());
    EXPECT_STREQ(rgb.GetLastError(), "GIF Images must be 8 bit or less");
    GifImage codec;
    ImageStream closed(ImageStream::kMemory);
    EXPECT_FALSE(codec.Encode(closed));
    EXPECT_STREQ(codec.GetLastError(), "Can't open GIF for writing");

    DibImage frame = samples::Pattern(3, 3, 4);
    GifImage writer;
    writer.ShareFrom(&frame);
    writer.SetComment(std::string(300, 'c').c_str());
    EXPECT_EQ(strlen(writer.GetComment()), 255u);
    ImageStream out(ImageStream::kMemory);
    out.Open(nullptr, nullptr);
    ASSERT_TRUE(writer.Encode(out));
    const uint8_t *data = out.GetData();
    long size = out.Size();
    // The comment extension just before the trailer: 0x21 0xFE 255 text 0.
    ASSERT_GT(size, 260);
    EXPECT_EQ(data[size - 1], 0x3B);
    EXPECT_EQ(data[size - 2], 0x00);
    EXPECT_EQ(data[size - 2 - 255 - 1], 255);
    EXPECT_EQ(data[size - 2 - 255 - 2], 0xFE);
    DibImage back;
    ASSERT_TRUE(back.LoadFromMemory(data, (uint32_t)size, FORMAT_GIF));
    EXPECT_TRUE(Equal(back, frame));
}

TEST(Gif, RoundTrips)
{
    for (int bits : {1, 4, 8}) {
        DibImage image = samples::Pattern(37, 23, bits);
        image.info.frame_offset_x = 3;
        DibImage back;
        ASSERT_TRUE(samples::Decode(back, samples::Encode(image, FORMAT_GIF), FORMAT_GIF)) << bits;
        EXPECT_EQ(back.GetBpp(), bits);
        EXPECT_TRUE(Equal(back, image)) << bits;
        EXPECT_EQ(back.GetPaletteColor(1).rgbGreen, image.GetPaletteColor(1).rgbGreen);
        EXPECT_EQ(back.info.frame_offset_x, 3);
    }
    // Enough distinct strings to fill the code table and clear it.
    DibImage noisy(300, 200, 8);
    uint32_t seed = 12345;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) {
            seed = seed * 1103515245u + 12345u;
            noisy.SetPixelIndex(x, y, (uint8_t)(seed >> 24));
        }
    DibImage back;
    ASSERT_TRUE(samples::Decode(back, samples::Encode(noisy, FORMAT_GIF), FORMAT_GIF));
    EXPECT_TRUE(Equal(back, noisy));
}

TEST(Gif, MultiFrameRoundTrip)
{
    DibImage a = samples::Pattern(6, 4, 8), b = samples::Pattern(6, 4, 8), c = samples::Pattern(6, 4, 8);
    b.Mirror();
    c.FlipVertical();
    b.info.frame_delay = 7;
    c.info.transparent_index = 5;
    DibImage *frames[3] = {&a, &b, &c};
    GifImage carrier;
    carrier.SetLoopCount(4);
    carrier.SetComment("three");
    Bytes file = samples::EncodeMulti(frames, 3, FORMAT_GIF, &carrier);
    ASSERT_FALSE(file.empty());
    for (int i = 0; i < 3; ++i) {
        GifImage back;
        back.info.frame_to_read = i;
        ImageStream stream(file.data(), (int32_t)file.size());
        ASSERT_TRUE(back.Decode(stream)) << i;
        EXPECT_EQ(back.info.frame_count, 3);
        EXPECT_TRUE(Equal(back, *frames[i])) << i;
        EXPECT_EQ(back.GetLoopCount(), 4);
        EXPECT_STREQ(back.GetComment(), "three");
        if (i == 1) {
            EXPECT_EQ(back.info.frame_delay, 7u);
        }
        if (i == 2) {
            EXPECT_EQ(back.info.transparent_index, 5);
        }
    }
    DibImage plain;
    DibImage *none[1] = {nullptr};
    EXPECT_TRUE(samples::EncodeMulti(none, 1, FORMAT_GIF, &plain).empty());
    EXPECT_STREQ(plain.GetLastError(), "multipage GIF, no images!");
    DibImage *holes[2] = {&a, nullptr};
    EXPECT_TRUE(samples::EncodeMulti(holes, 2, FORMAT_GIF, &plain).empty());
    EXPECT_STREQ(plain.GetLastError(), "Bad image pointer");
}

TEST(Gif, OnlyLeaveInPlaceComposes)
{
    // Screen 4 x 2 of grays 0, 85, 170, 255. Frame 0 fills it with 1;
    // frame 1 is 2 x 1 at (2, 1) with 2, 3. Left in place (1), frame 1 is
    // drawn over frame 0; with any other disposal it is read alone.
    for (int disposal : {0, 1, 2, 3, 4, 7}) {
        Bytes file = GifFile(4, 2, 4,
                             Join({GifGraphicControl(disposal, false, 0, 0), GifImageBlock(0, 0, 4, 2, false, 2, std::vector<int>(8, 1)),
                                   GifGraphicControl(disposal, false, 0, 0), GifImageBlock(2, 1, 2, 1, false, 2, {2, 3})}));
        GifImage gif;
        gif.info.frame_to_read = 1;
        ImageStream stream(file.data(), (int32_t)file.size());
        ASSERT_TRUE(gif.Decode(stream)) << disposal;
        EXPECT_EQ(gif.GetDisposalMethod(), disposal);
        ASSERT_EQ(gif.GetBpp(), 4) << disposal;
        if (disposal == 1) {
            ASSERT_EQ(gif.GetWidth(), 4);
            ASSERT_EQ(gif.GetHeight(), 2);
            const int top[4] = {1, 1, 1, 1}, bottom[4] = {1, 1, 2, 3};
            for (int x = 0; x < 4; ++x) {
                EXPECT_EQ(gif.GetPixelIndex(x, 1), top[x]) << x;
                EXPECT_EQ(gif.GetPixelIndex(x, 0), bottom[x]) << x;
            }
            continue;
        }
        ASSERT_EQ(gif.GetWidth(), 2) << disposal;
        ASSERT_EQ(gif.GetHeight(), 1) << disposal;
        EXPECT_EQ(gif.info.frame_offset_x, 2) << disposal;
        EXPECT_EQ(gif.info.frame_offset_y, 1) << disposal;
        EXPECT_EQ(gif.GetPixelIndex(0, 0), 2) << disposal;
        EXPECT_EQ(gif.GetPixelIndex(1, 0), 3) << disposal;
        EXPECT_EQ(gif.GetPixelColor(1, 0).rgbRed, 255) << disposal;
    }
}

TEST(Gif, TrueColourCompositeHasNoTransparentIndex)
{
    // Screen 2 x 1; frame 0 (transparent index 0) shows 1, 0. Frame 1 brings
    // red, which the kept palette lacks: from then on the picture is 24-bit
    // and its see-through pixel lives in the alpha plane. Frame 2 draws
    // black (its index 1) over the first pixel.
    Bytes file = GifFile(2, 1, 4,
                         Join({GifGraphicControl(1, true, 0, 0), GifImageBlock(0, 0, 2, 1, false, 2, {1, 0}),
                               GifGraphicControl(1, true, 0, 0),
                               samples::GifLocalBlock(1, 0, 1, 1, {{{0, 0, 0}}, {{255, 0, 0}}}, 2, {1}),
                               GifGraphicControl(1, true, 0, 0),
                               samples::GifLocalBlock(0, 0, 1, 1, {{{9, 9, 9}}, {{0, 0, 0}}}, 2, {1})}));
    for (int frame : {1, 2}) {
        DibImage image;
        image.info.frame_to_read = frame;
        ASSERT_TRUE(samples::Decode(image, file, FORMAT_GIF)) << frame;
        ASSERT_EQ(image.GetBpp(), 24) << frame;
        EXPECT_EQ(image.info.transparent_index, -1) << frame;
        RGBQUAD left = image.GetPixelColor(0, 0), right = image.GetPixelColor(1, 0);
        EXPECT_EQ(left.rgbRed, frame == 1 ? 85 : 0) << frame;
        EXPECT_EQ(right.rgbRed, 255) << frame;
        EXPECT_EQ(right.rgbGreen, 0) << frame;
        EXPECT_EQ(image.AlphaGet(0, 0), 255) << frame;
        EXPECT_EQ(image.AlphaGet(1, 0), 255) << frame;
    }
}

TEST(Gif, LoopCountFromEitherLoopingBlock)
{
    Bytes image_block = GifImageBlock(0, 0, 2, 1, false, 2, {1, 3});
    struct Case {
        const char *id;
        Bytes data;
        int loops;
    } cases[] = {
        {"NETSCAPE2.0", {1, 7, 1}, 263},
        {"ANIMEXTS1.0", {1, 2, 0}, 2},
        {"ANIMEXTS1.0", {1, 0, 0}, 0},
    };
    for (const Case &c : cases) {
        Bytes file = GifFile(2, 1, 4, Join({GifExtension(0xFF, {Text(c.id), c.data}), image_block}));
        GifImage gif;
        ImageStream stream(file.data(), (int32_t)file.size());
        ASSERT_TRUE(gif.Decode(stream)) << c.id;
        EXPECT_EQ(gif.GetLoopCount(), c.loops) << c.id;
        EXPECT_EQ(gif.GetPixelIndex(1, 0), 3) << c.id;
    }
}

TEST(Gif, ColoursOffTheScreenDoNotWidenThePicture)
{
    // Screen 4 x 1 of grays; frame 1 (left in place) is 2 x 1 at (3, 0):
    // its second pixel, red, lies off the screen. What is seen stays gray,
    // so the picture keeps its palette.
    Bytes file = GifFile(4, 1, 4,
                         Join({GifGraphicControl(1, false, 0, 0), GifImageBlock(0, 0, 4, 1, false, 2, {1, 1, 1, 1}),
                               GifGraphicControl(1, false, 0, 0),
                               samples::GifLocalBlock(3, 0, 2, 1, {{{170, 170, 170}}, {{255, 0, 0}}}, 2, {0, 1})}));
    DibImage image;
    image.info.frame_to_read = 1;
    ASSERT_TRUE(samples::Decode(image, file, FORMAT_GIF));
    ASSERT_EQ(image.GetWidth(), 4);
    EXPECT_EQ(image.GetBpp(), 4);
    EXPECT_EQ(image.GetPixelColor(3, 0).rgbRed, 170);
    EXPECT_EQ(image.GetPixelColor(3, 0).rgbGreen, 170);
    EXPECT_EQ(image.GetPixelColor(2, 0).rgbRed, 85);
}

// The count gives the frames a decode reaches, each read as itself, also
// where a frame's data holds more rows than its rectangle: its decode
// stops at its last row and reads on from there, here into a byte that
// ends the file (0x3B, a sub-block's first byte).
TEST(Gif, EachCountedFrameIsReadAsItself)
{
    // Frames of 4 x 1 in one colour each, of 8-bit literal codes (minimum
    // code size 7): each data byte is an index, 128 clears, 129 ends.
    auto frame = [](const std::vector<Bytes> &sub_blocks) {
        samples::Writer f;
        f.u8(0x2C).u16(0).u16(0).u16(4).u16(1).u8(0).u8(7);
        for (const Bytes &b : sub_blocks)
            f.u8((unsigned)b.size()).bytes(b);
        return f.u8(0).data;
    };
    const Bytes second = frame({{128, 2, 2, 2, 2, 129}});
    const struct {
        const char *what;
        Bytes first;
    } cases[] = {
        {"data that fits", frame({{128, 1, 1, 1, 1, 129}})},
        {"two rows of data for one", frame({{128, 1, 1, 1, 1, 1, 1, 1, 1}, {59, 1, 1, 129}})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes file = GifFile(4, 1, 128, Join({c.first, second}));
        DibImage image;
        ASSERT_TRUE(samples::Decode(image, file, FORMAT_GIF));
        const int frames = image.GetFrameCount();
        EXPECT_GE(frames, 1);
        for (int i = 0; i < frames; ++i) {
            DibImage one;
            one.SetFrameToRead(i);
            ASSERT_TRUE(samples::Decode(one, file, FORMAT_GIF)) << i;
            EXPECT_EQ(one.GetPixelIndex(3, 0), i + 1) << "frame " << i;
        }
    }
}
