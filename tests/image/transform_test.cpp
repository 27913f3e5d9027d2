/*
 * Checks DibImage's mirror, flips, quarter and half turns, rotation by angle, resizing, gray
 * conversion, inversion, depth changes, dithering and cropping, mostly on tiny pictures whose
 * expected pixels are traced by hand. Small builds a 3 x 2 indexed picture, and SamePixels
 * compares two pictures by colour. For the mirror and the turns, Scrambled fills every byte of a
 * picture. CopyByPixel, MirroredByPixels and TurnedByPixels then build a reference result one
 * pixel at a time, and the library's whole-row result must equal it byte for byte. Throughout, y =
 * 0 is the bottom row, as Small's filling order shows.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "image/dib_image.h"
#include "image/sample_files.h"

namespace {

// Builds an opaque colour from channel values of 0 to 255; the casts keep only the low 8 bits, so
// larger values would wrap.
RGBQUAD Quad(int r, int g, int b)
{
    RGBQUAD q;
    q.rgbRed = (uint8_t)r;
    q.rgbGreen = (uint8_t)g;
    q.rgbBlue = (uint8_t)b;
    q.rgbReserved = 0;
    return q;
}

// Pictures match when size and depth agree and every pixel gives the same red, green and blue
// through GetPixelColor; for indexed pictures this compares palette colours, not indices, and
// neither alpha nor rgbReserved is compared.
bool SamePixels(const DibImage &a, const DibImage &b)
{
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight() || a.GetBpp() != b.GetBpp())
        return false;
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth(); ++x) {
            RGBQUAD p = a.GetPixelColor(x, y), q = b.GetPixelColor(x, y);
            if (p.rgbRed != q.rgbRed || p.rgbGreen != q.rgbGreen || p.rgbBlue != q.rgbBlue)
                return false;
        }
    return true;
}

// A 3 x 2 8-bit image of indices, given top row first:  1 2 3 / 4 5 6.
DibImage Small()
{
    DibImage image(3, 2, 8);
    image.SetGrayPalette();
    // v counts 1 to 6. Because y starts at 1, the first row written, 1 2 3, is the top row and y =
    // 0 holds 4 5 6; the turn, rotate, resize and crop checks all rely on this.
    int v = 1;
    for (int y = 1; y >= 0; --y)
        for (int x = 0; x < 3; ++x)
            image.SetPixelIndex(x, y, (uint8_t)v++);
    return image;
}

} // namespace

TEST(Transforms, FlipAndMirrorByHand)
{
    for (int bits : {1, 4, 8, 24}) {
        // At a width of 5, the 1-bit and 4-bit rows end part way through a byte.
        DibImage image = samples::Pattern(5, 3, bits);
        DibImage original(image, true, true, true);
        // A selection is set before mirroring so the next check can see that Mirror drops it.
        image.SelectionAddRect(0, 0, 1, 1);
        ASSERT_TRUE(image.Mirror());
        EXPECT_EQ(image.selection, nullptr) << bits;
        // Mirroring a 5-wide row sends column x to 4 - x; each pixel is compared against the
        // untouched copy.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(image.GetPixelColor(x, y).rgbRed, original.GetPixelColor(4 - x, y).rgbRed) << bits;
        // A second mirror must restore the picture, because the flip checks below compare against
        // the same original.
        ASSERT_TRUE(image.Mirror());
        EXPECT_TRUE(SamePixels(image, original)) << bits;
        ASSERT_TRUE(image.FlipVertical());
        // A vertical flip of 3 rows sends row y to 2 - y.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(image.GetPixelColor(x, y).rgbGreen, original.GetPixelColor(x, 2 - y).rgbGreen) << bits;
        image.FlipVertical();
        EXPECT_TRUE(SamePixels(image, original)) << bits;
    }
    // A default-constructed picture has nothing to mirror, so Mirror reports false.
    EXPECT_FALSE(DibImage().Mirror());
}

TEST(Transforms, AlphaFollowsTheMirror)
{
    DibImage image(3, 1, 24);
    image.AlphaCreate();
    image.AlphaSetPixel(0, 0, 50);
    image.Mirror();
    // The alpha value moves with its pixel, so column 0 of a 3-wide row lands at column 2, and
    // column 0 now holds what column 2 had: 0 from the fresh plane.
    EXPECT_EQ(image.AlphaGet(2, 0), 50);
    EXPECT_EQ(image.AlphaGet(0, 0), 0);
}

TEST(Transforms, QuarterTurns)
{
    DibImage image = Small();
    // Each turn works on its own full copy, so every check starts from 1 2 3 / 4 5 6.
    DibImage left(image, true, true, true);
    ASSERT_TRUE(left.Rotate90Left());
    ASSERT_EQ(left.GetWidth(), 2);
    ASSERT_EQ(left.GetHeight(), 3);
    // Counter-clockwise: top row 3 6, then 2 5, then 1 4 at the bottom.
    EXPECT_EQ(left.GetPixelIndex(0, 0), 1); // the source's top-left
    EXPECT_EQ(left.GetPixelIndex(1, 0), 4);
    EXPECT_EQ(left.GetPixelIndex(0, 2), 3);
    EXPECT_EQ(left.GetPixelIndex(1, 2), 6);

    DibImage right(image, true, true, true);
    ASSERT_TRUE(right.Rotate90Right());
    // Clockwise: top row 4 1, then 5 2, then 6 3.
    EXPECT_EQ(right.GetPixelIndex(0, 2), 4);
    EXPECT_EQ(right.GetPixelIndex(1, 2), 1);
    EXPECT_EQ(right.GetPixelIndex(0, 0), 6);
    // Turning left after turning right must give back the original colours.
    right.Rotate90Left();
    EXPECT_TRUE(SamePixels(right, image));

    DibImage half(image, true, true, true);
    DibImage out;
    // Given an output picture, the half turn writes there. The source's top-right 3 lands at the
    // bottom-left (0, 0), and its bottom-left 4 lands at the top-right (2, 1).
    ASSERT_TRUE(half.Rotate180(&out));
    EXPECT_EQ(out.GetPixelIndex(0, 0), 3);
    EXPECT_EQ(out.GetPixelIndex(2, 1), 4);
    EXPECT_TRUE(SamePixels(half, image)); // the source is left alone
}

namespace {

// A picture of w x h at the given depth whose rows, padding included, its
// palette and alpha plane hold bytes of a simple generator.
DibImage Scrambled(int w, int h, int bits, bool with_alpha)
{
    DibImage image(w, h, bits);
    // The seed mixes width, height and depth, so the bytes depend on the size and depth under
    // test.
    uint32_t state = (uint32_t)(w * 7919 + h * 104729 + bits);
    // Each call advances the shared 32-bit state by a multiply and an add that wrap on overflow,
    // then returns bits 23 to 30 of the new state.
    auto next = [&] { return (uint8_t)((state = state * 1103515245u + 12345u) >> 23); };
    // biSizeImage counts whole padded rows, so the bytes after each row's last pixel also get
    // generator values, and the whole-row forms must reproduce them exactly as the reference does.
    for (uint32_t i = 0; i < image.header.biSizeImage; ++i)
        image.GetBits()[i] = next();
    // Every palette entry gets generator colours, so a transform that rebuilt or reordered the
    // palette would show in the palette comparison.
    for (uint32_t i = 0; i < image.GetNumColors(); ++i)
        image.SetPaletteColor((uint8_t)i, next(), next(), next());
    // Paletted pictures get transparent index 1 and 24-bit ones get -1, so the sweep can check
    // that each transform carries the setting over.
    image.SetTransparentIndex(bits <= 8 ? 1 : -1);
    if (with_alpha) {
        // The plane is filled as w * h consecutive bytes, the same length the sweep compares.
        uint8_t *plane = image.AlphaCreate();
        for (int i = 0; i < w * h; ++i)
            plane[i] = next();
    }
    return image;
}

void CopyByPixel(const DibImage &from, int fx, int fy, DibImage &to, int tx, int ty)
{
    // Paletted depths copy the raw index, and 24 bits copies the colour.
    if (from.GetBpp() <= 8)
        to.SetPixelIndex(tx, ty, from.GetPixelIndex(fx, fy));
    else
        to.SetPixelColor(tx, ty, from.GetPixelColor(fx, fy));
    // Alpha is copied only when the source has a plane, so the target must already have one in
    // that case.
    if (from.HasAlpha())
        to.AlphaSetPixel(tx, ty, from.AlphaGet(fx, fy));
}

// The simple forms, pixel by pixel: the mirror swaps the pixels of each
// row in place; the turns place every pixel into a new picture.
DibImage MirroredByPixels(const DibImage &source)
{
    DibImage image(source, true, false, true);
    // Pixels are read from a separate copy; reading from the picture being written would make the
    // right half fetch pixels the left half had already replaced. Because image starts as a copy,
    // its row padding is the source's padding.
    const DibImage original(source, true, false, true);
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            CopyByPixel(original, image.GetWidth() - 1 - x, y, image, x, y);
    return image;
}

template <class Place> DibImage TurnedByPixels(const DibImage &source, int nw, int nh, Place place)
{
    // The new picture has the turned size and the source's depth. Its row padding is whatever a
    // new picture holds, and the whole-row turns must produce the same padding bytes.
    DibImage image(nw, nh, source.GetBpp());
    // The whole palette is copied, so indices keep their colours and the palette bytes can be
    // compared.
    image.SetPalette(source.GetPalette(), source.GetNumColors());
    if (source.HasAlpha())
        image.AlphaCreate();
    for (int y = 0; y < source.GetHeight(); ++y)
        for (int x = 0; x < source.GetWidth(); ++x) {
            // place gives each source pixel's target; for a one-to-one turn every target pixel is
            // written exactly once.
            const POINT to = place(x, y);
            CopyByPixel(source, x, y, image, to.x, to.y);
        }
    return image;
}

} // namespace

// The mirror and the half and quarter turns work on whole rows, bytes and
// squares of pixels; they give the very bytes of the pixel-by-pixel forms,
// the bits past each row's end included, at every depth, at widths that
// end anywhere in a byte and at sizes on either side of the squares.
TEST(Transforms, WholeRowFormsGiveThePixelByPixelBytes)
{
    // Each kind pairs a library call with its pixel-by-pixel reference; takes_out marks the calls
    // that accept an output picture.
    struct Kind {
        const char *name;
        bool takes_out;
        std::function<bool(DibImage &, DibImage *)> run;
        std::function<DibImage(const DibImage &)> simple;
    } kinds[] = {
        {"Mirror", false, [](DibImage &i, DibImage *) { return i.Mirror(); }, MirroredByPixels},
        {"Rotate180", true, [](DibImage &i, DibImage *out) { return i.Rotate180(out); },
         [](const DibImage &s) {
             const int w = s.GetWidth(), h = s.GetHeight();
             // A half turn sends (x, y) to (w - 1 - x, h - 1 - y); for w = 3 and h = 2, the pixel
             // at (0, 0) lands at (2, 1).
             return TurnedByPixels(s, w, h, [=](int x, int y) { return POINT{w - 1 - x, h - 1 - y}; });
         }},
        {"Rotate90Left", true, [](DibImage &i, DibImage *out) { return i.Rotate90Left(out); },
         [](const DibImage &s) {
             const int h = s.GetHeight();
             // A left turn sends (x, y) to (h - 1 - y, x); for h = 2, the top-left (0, 1) lands at
             // (0, 0), as QuarterTurns expects.
             return TurnedByPixels(s, h, s.GetWidth(), [=](int x, int y) { return POINT{h - 1 - y, x}; });
         }},
        {"Rotate90Right", true, [](DibImage &i, DibImage *out) { return i.Rotate90Right(out); },
         [](const DibImage &s) {
             const int w = s.GetWidth();
             // A right turn sends (x, y) to (y, w - 1 - x); for w = 3, the bottom-left (0, 0)
             // lands at (0, 2).
             return TurnedByPixels(s, s.GetHeight(), w, [=](int x, int y) { return POINT{y, w - 1 - x}; });
         }},
    };
    // The sweep covers every kind, depth, size and alpha choice and, for the turns, both in-place
    // and into-another runs; SCOPED_TRACE names the case in every failure message.
    for (const Kind &kind : kinds)
        for (int bits : {1, 4, 8, 24})
            for (int w : {1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 33, 63, 64, 65, 130})
                for (int h : {1, 2, 3, 64, 65, 130})
                    for (bool with_alpha : {false, true})
                        for (bool into_other : {false, true}) {
                            // Mirror takes no output argument, so the into-another run is made
                            // only for the turns.
                            if (into_other && !kind.takes_out)
                                continue;
                            SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(bits) + "-bit " +
                                         std::to_string(w) + "x" + std::to_string(h) +
                                         (with_alpha ? " with alpha" : "") + (into_other ? " into another" : ""));
                            const DibImage source = Scrambled(w, h, bits, with_alpha);
                            const DibImage want = kind.simple(source);
                            // The working picture is a copy, which keeps source intact for the
                            // reference and for the check that an output-taking call leaves its
                            // input alone.
                            DibImage image(source, true, false, true), other;
                            // In place, the result replaces image; with an output picture, it goes
                            // to other.
                            ASSERT_TRUE(kind.run(image, into_other ? &other : nullptr));
                            const DibImage &got = into_other ? other : image;
                            ASSERT_EQ(got.GetWidth(), want.GetWidth());
                            ASSERT_EQ(got.GetHeight(), want.GetHeight());
                            ASSERT_EQ(got.GetBpp(), bits);
                            EXPECT_EQ(got.GetTransparentIndex(), source.GetTransparentIndex());
                            // The sizes must match before memcmp, since it reads want's byte count
                            // from both pictures.
                            ASSERT_EQ(got.header.biSizeImage, want.header.biSizeImage);
                            EXPECT_EQ(memcmp(got.GetBits(), want.GetBits(), want.header.biSizeImage), 0);
                            // Compares the palettes that follow the first 40 bytes of each block,
                            // over the reference's palette size.
                            EXPECT_EQ(memcmp(got.block + 40, want.block + 40, want.GetPaletteSize()), 0);
                            ASSERT_EQ(got.HasAlpha(), with_alpha);
                            if (with_alpha) {
                                EXPECT_EQ(memcmp(got.alpha, want.alpha, (size_t)w * (size_t)h), 0);
                            }
                            if (into_other) {
                                // When writing into another picture, the working copy's bits,
                                // padding included, must still equal the source's.
                                EXPECT_EQ(memcmp(image.GetBits(), source.GetBits(), source.header.biSizeImage), 0);
                            }
                        }
}

TEST(Transforms, RotateByZeroShiftsByOne)
{
    DibImage image = Small();
    // A transparent index is set so the test can confirm that rotation keeps such settings.
    image.info.transparent_index = 0;
    ASSERT_TRUE(image.RotateByAngle(0));
    ASSERT_EQ(image.GetWidth(), 3);
    ASSERT_EQ(image.GetHeight(), 2);
    // Result (i, j) takes source (i - 1, j - 1), clamped at 0 by truncation.
    EXPECT_EQ(image.GetPixelIndex(0, 0), 4);
    EXPECT_EQ(image.GetPixelIndex(1, 0), 4);
    EXPECT_EQ(image.GetPixelIndex(2, 0), 5);
    EXPECT_EQ(image.GetPixelIndex(2, 1), 5);
    EXPECT_EQ(image.info.transparent_index, 0); // settings kept
}

TEST(Transforms, RotateByQuarterTurnSwapsTheSides)
{
    DibImage image = samples::Pattern(8, 4, 24);
    // A quarter turn of an 8 x 4 picture must come out 4 x 8.
    ASSERT_TRUE(image.RotateByAngle(90));
    EXPECT_EQ(image.GetWidth(), 4);
    EXPECT_EQ(image.GetHeight(), 8);
}

TEST(Transforms, ResizeModes)
{
    DibImage same = samples::Pattern(4, 4, 24);
    // Resizing to the current size succeeds, and a zero width is refused.
    EXPECT_TRUE(same.Resize(4, 4, 0));
    EXPECT_FALSE(same.Resize(0, 10, 0));

    // Area averaging of a single colour keeps it.
    DibImage flat(4, 4, 24);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            flat.SetPixelColor(x, y, Quad(90, 140, 200));
    // Halving 4 x 4 lets each result pixel cover a 2 x 2 block of one colour, so averaging gives
    // that colour back.
    ASSERT_TRUE(flat.Resize(2, 2, 0));
    ASSERT_EQ(flat.GetWidth(), 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            RGBQUAD c = flat.GetPixelColor(x, y);
            EXPECT_EQ(c.rgbRed, 90);
            EXPECT_EQ(c.rgbGreen, 140);
            EXPECT_EQ(c.rgbBlue, 200);
        }

    // Area averaging of a 2 x 2 checker of 0 and 200 gives 100.
    DibImage checker(2, 2, 24);
    checker.SetPixelColor(0, 0, Quad(200, 200, 200));
    checker.SetPixelColor(1, 1, Quad(200, 200, 200));
    // Two pixels of 200 and two of 0 average to (200 + 200 + 0 + 0) / 4 = 100.
    ASSERT_TRUE(checker.Resize(1, 1, 0));
    EXPECT_EQ(checker.GetPixelColor(0, 0).rgbRed, 100);

    // Bilinear when growing: halfway between 0 and 100 across.
    DibImage ramp(2, 1, 24);
    ramp.SetPixelColor(1, 0, Quad(100, 100, 100));
    // Growing 2 to 4 keeps 0 at the left, puts the halfway 50 at column 1 and reaches 100 at
    // column 2.
    ASSERT_TRUE(ramp.Resize(4, 1, 0));
    EXPECT_EQ(ramp.GetPixelColor(0, 0).rgbRed, 0);
    EXPECT_EQ(ramp.GetPixelColor(1, 0).rgbRed, 50);
    EXPECT_EQ(ramp.GetPixelColor(2, 0).rgbRed, 100);

    // Nearest neighbour, alpha resampled alike.
    DibImage nn = Small();
    nn.AlphaCreate();
    nn.AlphaSetPixel(2, 1, 99);
    // Mode 1 doubles 3 x 2 to 6 x 4. The top-right (5, 3) takes source (2, 1), which holds 3, and
    // (0, 0) takes source (0, 0), which holds 4; the alpha of 99 set at (2, 1) appears at (5, 3).
    ASSERT_TRUE(nn.Resize(6, 4, 1));
    EXPECT_EQ(nn.GetPixelIndex(5, 3), 3);
    EXPECT_EQ(nn.GetPixelIndex(0, 0), 4);
    EXPECT_EQ(nn.AlphaGet(5, 3), 99);
    EXPECT_EQ(nn.AlphaGet(0, 0), 0);
}

TEST(Transforms, ToGray)
{
    DibImage rgb(2, 1, 24);
    rgb.SetPixelColor(0, 0, Quad(255, 0, 0));
    rgb.SetPixelColor(1, 0, Quad(10, 20, 30));
    rgb.AlphaCreate();
    rgb.AlphaSetPixel(1, 0, 7);
    // The expected gray is (30 R + 59 G + 11 B) / 100, truncated: pure red gives 30 * 255 / 100 =
    // 76.5, kept as 76. The alpha plane survives the change to 8 bits.
    ASSERT_TRUE(rgb.ToGray());
    ASSERT_EQ(rgb.GetBpp(), 8);
    EXPECT_TRUE(rgb.IsGrayScale());
    EXPECT_EQ(rgb.GetPixelIndex(0, 0), 76);
    EXPECT_EQ(rgb.GetPixelIndex(1, 0), (30 * 10 + 59 * 20 + 11 * 30) / 100);
    EXPECT_EQ(rgb.AlphaGet(1, 0), 7);

    DibImage indexed(2, 1, 4);
    indexed.SetPaletteColor(1, 0, 255, 0, 0);
    indexed.SetPixelIndex(1, 0, 1);
    ASSERT_TRUE(indexed.ToGray());
    EXPECT_EQ(indexed.GetBpp(), 8);
    // Palette entry 1 is pure green, so the expected gray is 59 * 255 / 100 = 150.
    EXPECT_EQ(indexed.GetPixelIndex(1, 0), 150);
    EXPECT_EQ(indexed.GetPixelIndex(0, 0), 0);

    DibImage eight(1, 1, 8);
    eight.SetPaletteColor(3, 0, 0, 255, 0);
    eight.SetPixelIndex(0, 0, 3);
    eight.info.transparent_index = 3;
    ASSERT_TRUE(eight.ToGray());
    // Pure blue gives 11 * 255 / 100 = 28, and the transparent index follows its pixel to 28
    // instead of staying 3.
    EXPECT_EQ(eight.GetPixelIndex(0, 0), 28);
    EXPECT_EQ(eight.info.transparent_index, 28);
}

TEST(Transforms, Invert)
{
    DibImage rgb(2, 1, 24);
    rgb.SetPixelColor(0, 0, Quad(10, 20, 30));
    rgb.info.background = Quad(0, 0, 255);
    // Each channel is inverted (255 - 10 = 245), the untouched black pixel turns white, and the
    // background colour is inverted too.
    rgb.Invert();
    EXPECT_EQ(rgb.GetPixelColor(0, 0).rgbRed, 245);
    EXPECT_EQ(rgb.GetPixelColor(1, 0).rgbBlue, 255);
    EXPECT_EQ(rgb.info.background.rgbBlue, 0);

    DibImage sel(3, 1, 24);
    // Only x = 1 changes, so the rectangle's right edge at 2 is excluded.
    sel.SelectionAddRect(1, 0, 2, 1);
    sel.Invert();
    EXPECT_EQ(sel.GetPixelColor(0, 0).rgbRed, 0);
    EXPECT_EQ(sel.GetPixelColor(1, 0).rgbRed, 255);
    EXPECT_EQ(sel.GetPixelColor(2, 0).rgbRed, 0);

    DibImage colour(1, 1, 8);
    colour.SetPaletteColor(0, 1, 2, 3, 0);
    // With a non-gray palette, the palette entry is inverted (255 - 1 = 254) and the index stays
    // 0.
    colour.Invert();
    EXPECT_EQ(colour.GetPaletteColor(0).rgbRed, 254);
    EXPECT_EQ(colour.GetPixelIndex(0, 0), 0);

    DibImage gray(2, 1, 8);
    gray.SetGrayPalette();
    gray.SetPixelIndex(0, 0, 5);
    // With a gray palette, the index itself is inverted: 255 - 5 = 250, and 255 - 0 = 255.
    gray.Invert();
    EXPECT_EQ(gray.GetPixelIndex(0, 0), 250);
    EXPECT_EQ(gray.GetPixelIndex(1, 0), 255);
}

TEST(Transforms, ReduceDepth)
{
    DibImage rgb(2, 1, 24);
    rgb.SetPixelColor(0, 0, Quad(250, 5, 5));
    rgb.SetPixelColor(1, 0, Quad(190, 190, 190));
    rgb.info.transparent_index = 4;
    // Near-red must map to a pure red entry and light gray to index 7, and the transparent index
    // goes back to -1.
    ASSERT_TRUE(rgb.ReduceDepth(8));
    ASSERT_EQ(rgb.GetBpp(), 8);
    RGBQUAD red = rgb.GetPaletteColor(rgb.GetPixelIndex(0, 0));
    EXPECT_EQ(red.rgbRed, 255);
    EXPECT_EQ(red.rgbGreen, 0);
    EXPECT_EQ(red.rgbBlue, 0);
    EXPECT_EQ(rgb.GetPixelIndex(1, 0), 7);   // silver
    EXPECT_EQ(rgb.info.transparent_index, -1); // defaults
    // Reducing to a greater depth fails, while asking for the current depth succeeds.
    EXPECT_FALSE(rgb.ReduceDepth(24));
    EXPECT_TRUE(rgb.ReduceDepth(8));

    // The braces fill the fields in declaration order, and the test expects the third value to
    // read back as red. Entry 1 is therefore pure red, which (200, 10, 10) picks over black.
    RGBQUAD two[2] = {{0, 0, 0, 0}, {0, 0, 255, 0}};
    DibImage custom(1, 1, 24);
    custom.SetPixelColor(0, 0, Quad(200, 10, 10));
    ASSERT_TRUE(custom.ReduceDepth(1, false, two));
    EXPECT_EQ(custom.GetPixelIndex(0, 0), 1);
    EXPECT_EQ(custom.GetPaletteColor(1).rgbRed, 255);
}

TEST(Transforms, ReduceDepthDiffusesTheError)
{
    // Gray 100 on black and white: 100 maps to black, error 100; 7/16 of it
    // (43) goes right: 143 maps to white, error -112; and so on.
    DibImage image(3, 1, 24);
    for (int x = 0; x < 3; ++x)
        image.SetPixelColor(x, 0, Quad(100, 100, 100));
    ASSERT_TRUE(image.ReduceDepth(1, true));
    EXPECT_EQ(image.GetPixelIndex(0, 0), 0);
    EXPECT_EQ(image.GetPixelIndex(1, 0), 1);
    EXPECT_EQ(image.GetPixelIndex(2, 0), 0); // 100 - 49 = 51: black
}

TEST(Transforms, ReduceDepthStopsWhenCancelled)
{
    DibImage image(2, 2, 24);
    image.SetPixelColor(0, 0, Quad(255, 255, 255));
    // With cancel set before the call, ReduceDepth still returns true and changes the depth, yet
    // the white pixel reads index 0.
    image.info.cancel = 1;
    ASSERT_TRUE(image.ReduceDepth(1));
    EXPECT_EQ(image.GetBpp(), 1);
    EXPECT_EQ(image.GetPixelIndex(0, 0), 0); // no row was converted
}

TEST(Transforms, DitherOrderedHalfGray)
{
    DibImage image(4, 4, 24);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            image.SetPixelColor(x, y, Quad(128, 128, 128));
    // Mode 1 compares mid-gray 128 against the 4 x 4 matrix below: entries 0 to 7 give white and 8
    // to 15 give black, so exactly 8 of the 16 pixels are white.
    ASSERT_TRUE(image.DitherToMono(1));
    ASSERT_EQ(image.GetBpp(), 1);
    static const int matrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    int white = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            int v = image.GetPixelIndex(x, y);
            EXPECT_EQ(v, matrix[y][x] < 8 ? 1 : 0);
            white += v;
        }
    EXPECT_EQ(white, 8);
    // A 1-bit picture is already mono, so mode 0 succeeds as well.
    EXPECT_TRUE(image.DitherToMono(0)); // already 1 bit
}

TEST(Transforms, DitherDiffusion)
{
    DibImage image(2, 1, 24);
    image.SetPixelColor(0, 0, Quad(100, 100, 100));
    image.SetPixelColor(1, 0, Quad(100, 100, 100));
    // Mode 0 diffuses the error as ReduceDepth's dithering does: 100 turns black and passes part
    // of its error right.
    ASSERT_TRUE(image.DitherToMono(0));
    EXPECT_EQ(image.GetPixelIndex(0, 0), 0);
    EXPECT_EQ(image.GetPixelIndex(1, 0), 1); // 100 + 43 = 143
}

TEST(Transforms, IncreaseDepth)
{
    DibImage one(3, 1, 1);
    one.SetPaletteColor(0, 0, 0, 0, 0);
    one.SetPaletteColor(1, 255, 255, 255, 0);
    one.SetPixelIndex(1, 0, 1);
    // The copy stays at 1 bit for the 8-bit case, while one itself is later raised to 24 bits.
    DibImage eight(one, true, false, false);
    ASSERT_TRUE(eight.IncreaseDepth(8));
    EXPECT_EQ(eight.GetBpp(), 8);
    EXPECT_EQ(eight.GetPixelIndex(1, 0), 1);
    EXPECT_EQ(eight.GetPaletteColor(1).rgbRed, 255);
    // Entries beyond the source's two read 0.
    EXPECT_EQ(eight.GetPaletteColor(2).rgbRed, 0);
    ASSERT_TRUE(one.IncreaseDepth(24));
    EXPECT_EQ(one.GetPixelColor(1, 0).rgbGreen, 255);
    // Once at 24 bits, asking for 8 or 16 fails, and asking for 24 succeeds.
    EXPECT_FALSE(one.IncreaseDepth(8));
    EXPECT_FALSE(one.IncreaseDepth(16));
    EXPECT_TRUE(one.IncreaseDepth(24));
}

TEST(Transforms, Crop)
{
    DibImage image = Small();
    image.info.transparent_index = 2;
    DibImage same(image, true, true, true);
    // Cropping to the whole picture keeps the pixels but resets the transparent index to -1.
    ASSERT_TRUE(same.Crop(0, 0, 3, 2));
    EXPECT_TRUE(SamePixels(same, image));
    EXPECT_EQ(same.info.transparent_index, -1);
    // A rectangle outside the 3 x 2 picture is refused.
    EXPECT_FALSE(image.Crop(5, 5, 5, 9));

    // Top-left coordinates: columns 1-2 of the top row.
    DibImage out;
    // The rectangle is given in top-left coordinates with the right and bottom edges excluded, so
    // it takes columns 1 and 2 of the top row: 2 and 3.
    ASSERT_TRUE(image.Crop(1, 0, 3, 1, &out));
    ASSERT_EQ(out.GetWidth(), 2);
    ASSERT_EQ(out.GetHeight(), 1);
    EXPECT_EQ(out.GetPixelIndex(0, 0), 2);
    EXPECT_EQ(out.GetPixelIndex(1, 0), 3);

    DibImage packed = samples::Pattern(9, 3, 4);
    DibImage cut;
    // Starting at column 3 begins on a half byte at 4 bits. Rows 1 and 2 from the top are y = 1
    // and y = 0, so cut row y matches source row y.
    ASSERT_TRUE(packed.Crop(3, 1, 8, 3, &cut));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(cut.GetPixelIndex(x, y), packed.GetPixelIndex(x + 3, y));
}

TEST(Transforms, DepthChangesKeepThePlanes)
{
    // Each result of another depth carries the source's alpha plane and
    // selection mask (dithering from 8 bits: a 24-bit picture goes through
    // the gray conversion, which drops the mask).
    struct Case {
        const char *name;
        int bits;
        bool (*change)(DibImage &);
        int result_bits;
    } cases[] = {
        {"dither", 8, [](DibImage &i) { return i.DitherToMono(1); }, 1},
        {"reduce", 24, [](DibImage &i) { return i.ReduceDepth(8); }, 8},
        {"increase", 8, [](DibImage &i) { return i.IncreaseDepth(24); }, 24},
    };
    for (const Case &c : cases) {
        // Each case gives a 4 x 2 picture alpha values 60 to 63 in row 1 and a selection of
        // columns 1 and 2 in row 0.
        DibImage image(4, 2, c.bits);
        ASSERT_NE(image.AlphaCreate(), nullptr);
        for (int x = 0; x < 4; ++x)
            image.AlphaSetPixel(x, 1, (uint8_t)(60 + x));
        image.SelectionAddRect(1, 0, 3, 1);
        ASSERT_TRUE(c.change(image)) << c.name;
        ASSERT_EQ(image.GetBpp(), c.result_bits) << c.name;
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(image.AlphaGet(x, 1), 60 + x) << c.name;
            EXPECT_EQ(image.SelectionIsInside(x, 0), x == 1 || x == 2) << c.name;
            EXPECT_FALSE(image.SelectionIsInside(x, 1)) << c.name;
        }
    }
}

TEST(Transforms, IncreaseDepthLeavesTheRestOfThePaletteZero)
{
    DibImage one(3, 1, 1);
    one.SetPaletteColor(0, 10, 20, 30, 0);
    one.SetPaletteColor(1, 255, 255, 255, 0);
    one.SetPixelIndex(1, 0, 1);
    ASSERT_TRUE(one.IncreaseDepth(8));
    // The 1-bit palette grows to 256 entries; only the first two keep colours, and the rest must
    // all be zero.
    ASSERT_EQ(one.GetNumColors(), 256u);
    EXPECT_EQ(one.GetPaletteColor(0).rgbGreen, 20);
    for (int i = 2; i < 256; ++i) {
        RGBQUAD c = one.GetPaletteColor((uint8_t)i);
        EXPECT_EQ(c.rgbRed | c.rgbGreen | c.rgbBlue, 0) << i;
    }
}
