/*
 * Checks DibImage's optional alpha plane and selection mask, both kept beside the pixel block. The
 * alpha tests create a plane, write and read single pixels (writes outside the image are dropped
 * and reads there give 0), invert, flip, mirror and copy it, check palette alpha, and check
 * AlphaStrip, which blends pixels onto info.background and removes the alpha. The selection tests
 * add rectangles, ellipses and polygons to a mask, read it with SelectionIsInside, and check the
 * box kept in info.sel_left, sel_right, sel_bottom and sel_top. With no mask at all, every pixel
 * counts as selected.
 */
#include <gtest/gtest.h>

#include "image/dib_image.h"

TEST(AlphaPlane, CreateDeleteAndKinds)
{
    DibImage image(3, 2, 24);
    ASSERT_NE(image.AlphaCreate(), nullptr);
    // Creating the plane switches the colour kind to RGBA; the new plane starts at 0.
    EXPECT_EQ(image.info.color_kind, COLOR_KIND_RGBA);
    EXPECT_EQ(image.AlphaGet(2, 1), 0);
    image.AlphaSetPixel(2, 1, 200);
    image.AlphaSetPixel(3, 1, 9); // outside: ignored
    EXPECT_EQ(image.AlphaGet(2, 1), 200);
    EXPECT_EQ(image.AlphaGet(-1, 0), 0);
    image.AlphaInvert();
    // Inversion maps each value v to 255 - v: 200 becomes 55 and the untouched 0 becomes 255.
    EXPECT_EQ(image.AlphaGet(2, 1), 55);
    EXPECT_EQ(image.AlphaGet(0, 0), 255);
    // Deleting the plane returns the kind to RGB.
    image.AlphaDelete();
    EXPECT_EQ(image.info.color_kind, COLOR_KIND_RGB);
    EXPECT_FALSE(image.HasAlpha());
}

TEST(AlphaPlane, FlipMirrorCopy)
{
    DibImage image(3, 2, 8);
    image.AlphaCreate();
    image.AlphaSetPixel(0, 0, 10);
    ASSERT_TRUE(image.AlphaFlip());
    // Flip is vertical and moves the value at (0,0) to (0,1); mirror is horizontal and moves it on
    // to (2,1).
    EXPECT_EQ(image.AlphaGet(0, 1), 10);
    ASSERT_TRUE(image.AlphaMirror());
    EXPECT_EQ(image.AlphaGet(2, 1), 10);
    DibImage other(3, 2, 24);
    image.info.alpha_max = 100;
    // The copy brings alpha_max with the plane and works across depths (8 to 24 bits) as long as
    // width and height match; the 2x2 target below fails against the 3x2 source.
    EXPECT_TRUE(other.AlphaCopy(image));
    EXPECT_EQ(other.AlphaGet(2, 1), 10);
    EXPECT_EQ(other.info.alpha_max, 100);
    DibImage wrong(2, 2, 24);
    EXPECT_FALSE(wrong.AlphaCopy(image));
    // An image with no alpha plane cannot be flipped.
    EXPECT_FALSE(DibImage(1, 1, 8).AlphaFlip());
}

TEST(AlphaPlane, PaletteAlpha)
{
    DibImage image(2, 1, 8);
    EXPECT_FALSE(image.AlphaPaletteIsValid());
    // A nonzero fourth value (9) on one entry makes the palette alpha valid; clearing makes it
    // invalid again.
    image.SetPaletteColor(3, 1, 2, 3, 9);
    EXPECT_TRUE(image.AlphaPaletteIsValid());
    image.AlphaPaletteClear();
    EXPECT_FALSE(image.AlphaPaletteIsValid());
}

TEST(AlphaPlane, StripIndexedImageWithPaletteAlphaOntoWhite)
{
    DibImage image(2, 1, 8);
    image.SetPaletteColor(0, 10, 20, 30, 0);    // fully transparent
    image.SetPaletteColor(1, 100, 50, 0, 255);  // opaque
    image.SetPixelIndex(0, 0, 0);
    image.SetPixelIndex(1, 0, 1);
    image.info.background.rgbRed = image.info.background.rgbGreen = image.info.background.rgbBlue = 255;
    // With palette alpha and no plane, the image is rebuilt at 24 bits: alpha 0 shows the
    // background (white here) and alpha 255 keeps the entry's colour.
    image.AlphaStrip();
    ASSERT_EQ(image.GetBpp(), 24);
    EXPECT_FALSE(image.HasAlpha());
    RGBQUAD a = image.GetPixelColor(0, 0), b = image.GetPixelColor(1, 0);
    EXPECT_EQ(a.rgbRed, 255);
    EXPECT_EQ(a.rgbGreen, 255);
    EXPECT_EQ(a.rgbBlue, 255);
    EXPECT_EQ(b.rgbRed, 100);
    EXPECT_EQ(b.rgbGreen, 50);
    EXPECT_EQ(b.rgbBlue, 0);
    // The new image has the defaults of format 0.
    EXPECT_EQ(image.info.format, FORMAT_BMP);
}

TEST(AlphaPlane, StripTrueColourInPlace)
{
    DibImage image(1, 1, 24);
    RGBQUAD c = {200, 100, 0, 0};
    image.SetPixelColor(0, 0, c);
    image.AlphaCreate();
    image.AlphaSet(51); // 20 %
    image.info.background.rgbBlue = 0;
    image.info.background.rgbGreen = 0;
    image.info.background.rgbRed = 255;
    image.AlphaStrip();
    EXPECT_FALSE(image.HasAlpha());
    RGBQUAD out = image.GetPixelColor(0, 0);
    // The test expects color * a / 255 + background * (255 - a) / 255 per channel with a = 51, in
    // integer division: blue 200*51/255 = 40, green 100*51/255 = 20, red 255*204/255 = 204.
    EXPECT_EQ(out.rgbBlue, 200 * 51 / 255);
    EXPECT_EQ(out.rgbGreen, 100 * 51 / 255);
    EXPECT_EQ(out.rgbRed, 255 * 204 / 255);
    // Neither plane nor palette alpha: nothing happens.
    DibImage plain(1, 1, 8);
    plain.AlphaStrip();
    EXPECT_EQ(plain.GetBpp(), 8);
}

TEST(Selection, RectangleInEitherCornerOrder)
{
    for (int order = 0; order < 2; ++order) {
        DibImage image(10, 10, 8);
        EXPECT_TRUE(image.SelectionIsInside(9, 9)); // no mask: all selected
        if (order == 0)
            image.SelectionAddRect(2, 3, 5, 7);
        else
            image.SelectionAddRect(5, 7, 2, 3);
        int count = 0;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                if (image.SelectionIsInside(x, y)) {
                    ++count;
                    // Left and bottom edges are inclusive, right and top exclusive: the rectangle
                    // 2..5 by 3..7 selects x 2 to 4 and y 3 to 6, 3 * 4 = 12 pixels.
                    EXPECT_TRUE(x >= 2 && x <= 4 && y >= 3 && y <= 6) << x << "," << y;
                }
        EXPECT_EQ(count, 12);
        // The box keeps the sorted corners, so both corner orders give left 2, right 5, bottom 3,
        // top 7.
        EXPECT_EQ(image.info.sel_left, 2);
        EXPECT_EQ(image.info.sel_right, 5);
        EXPECT_EQ(image.info.sel_bottom, 3);
        EXPECT_EQ(image.info.sel_top, 7);
        // A point off the image is never inside, even with a mask present.
        EXPECT_FALSE(image.SelectionIsInside(10, 0));
    }
}

TEST(Selection, BoxIsClampedToTheImage)
{
    // The box's edges lie in [0, width] and [0, height]: a rectangle past
    // every side gives the whole image's box.
    DibImage image(10, 6, 8);
    image.SelectionAddRect(-5, -3, 50, 40);
    EXPECT_EQ(image.info.sel_left, 0);
    EXPECT_EQ(image.info.sel_right, 10);
    EXPECT_EQ(image.info.sel_bottom, 0);
    EXPECT_EQ(image.info.sel_top, 6);
    EXPECT_TRUE(image.SelectionIsInside(9, 5));
    EXPECT_TRUE(image.SelectionIsInside(0, 0));
}

TEST(Selection, ClearInvertCopyDelete)
{
    DibImage image(4, 4, 24);
    image.SelectionAddRect(0, 0, 2, 2);
    // (0,0,2,2) selects the 2x2 corner; inversion flips every mask value, so (0,0) leaves and
    // (3,3) joins.
    image.SelectionInvert();
    EXPECT_FALSE(image.SelectionIsInside(0, 0));
    EXPECT_TRUE(image.SelectionIsInside(3, 3));
    DibImage other(4, 4, 8);
    // The copy works from a 24-bit image to an 8-bit one of the same size.
    EXPECT_TRUE(other.SelectionCopy(image));
    EXPECT_TRUE(other.SelectionIsInside(3, 3));
    image.SelectionClear();
    // Clear keeps the mask but empties it, and sets left and bottom to the width and height (4),
    // an empty box.
    EXPECT_FALSE(image.SelectionIsInside(3, 3));
    EXPECT_EQ(image.info.sel_left, 4);
    EXPECT_EQ(image.info.sel_bottom, 4);
    image.SelectionDelete();
    // Delete drops the mask, so every pixel counts as selected again.
    EXPECT_TRUE(image.SelectionIsInside(3, 3));
}

TEST(Selection, Ellipse)
{
    DibImage image(20, 20, 8);
    image.SelectionAddEllipse(5, 5, 5, 15); // zero width: nothing
    // The zero-width call still creates a mask, since this point then reads as outside rather than
    // selected.
    EXPECT_FALSE(image.SelectionIsInside(5, 10));
    image.SelectionAddEllipse(0, 0, 20, 20);
    EXPECT_TRUE(image.SelectionIsInside(10, 10));
    EXPECT_TRUE(image.SelectionIsInside(10, 1));
    // The ellipse inscribed in the 20x20 box holds the centre and a point near its top edge, but
    // not the corners.
    EXPECT_FALSE(image.SelectionIsInside(0, 0));
    EXPECT_FALSE(image.SelectionIsInside(19, 19));
    EXPECT_EQ(image.info.sel_left, 0);
    EXPECT_EQ(image.info.sel_top, 20);
}

TEST(Selection, TrianglePolygon)
{
    DibImage image(30, 30, 8);
    POINT points[3] = {{10, 10}, {20, 10}, {15, 20}};
    image.SelectionAddPolygon(points, 3);
    EXPECT_TRUE(image.SelectionIsInside(15, 15));
    // Vertices count as inside; (11,19), near the apex but beyond a slanted edge, does not.
    EXPECT_TRUE(image.SelectionIsInside(10, 10));
    EXPECT_TRUE(image.SelectionIsInside(20, 10));
    EXPECT_TRUE(image.SelectionIsInside(15, 11));
    EXPECT_FALSE(image.SelectionIsInside(0, 0));
    EXPECT_FALSE(image.SelectionIsInside(11, 19));
    EXPECT_FALSE(image.SelectionIsInside(25, 25));
    POINT two[2] = {{1, 1}, {5, 5}};
    DibImage none(10, 10, 8);
    none.SelectionAddPolygon(two, 2);
    EXPECT_TRUE(none.SelectionIsInside(3, 3)); // still no mask
}
