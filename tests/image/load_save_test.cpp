/*
 * Tests DibImage's format-independent load and save paths. Unknown format codes are refused with
 * one message and nothing is written. A successful read takes the decoder's settings, while a
 * failed read keeps the old buffers and picture. Writing leaves the image owning its buffers.
 * Loading and saving work by narrow and wide path, by constructor and from memory.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "image/dib_image.h"
#include "image/image_stream.h"
#include "image/sample_files.h"

using samples::Bytes;

TEST(LoadSave, UnsupportedCodes)
{
    DibImage image = samples::Pattern(2, 2, 8);
    ImageStream stream(ImageStream::kMemory);
    stream.Open(nullptr, nullptr);
    // PCX can be read but not written, so writing gives the generic refusal.
    EXPECT_FALSE(image.Write(stream, FORMAT_PCX));
    EXPECT_STREQ(image.GetLastError(), "Unsupported operation for this format");
    // A refused write puts no bytes into the stream.
    EXPECT_EQ(stream.Size(), 0);
    // Clearing the error before each call shows each message is set afresh.
    image.SetError("");
    EXPECT_FALSE(image.Write(stream, 8));
    EXPECT_STREQ(image.GetLastError(), "Unsupported operation for this format");
    image.SetError("");
    // The raw codes 8 and -1 are refused for writing and reading alike.
    EXPECT_FALSE(image.Read(stream, -1));
    EXPECT_STREQ(image.GetLastError(), "Unsupported operation for this format");
    DibImage *list[1] = {&image};
    image.SetError("");
    // JPEG is refused for writing several images into one stream.
    EXPECT_FALSE(image.WriteMulti(stream, list, 1, FORMAT_JPEG));
    EXPECT_STREQ(image.GetLastError(), "Unsupported operation for this format");
}

TEST(LoadSave, SuccessfulReadTakesTheDecodersSettings)
{
    DibImage image(FORMAT_GIF);
    image.info.frame_to_read = 2;
    // Settings from before the read, replaced by the PNG decoder's frame 0 and quality 75.
    image.info.jpeg_quality = 10;
    DibImage source = samples::Pattern(3, 3, 24);
    Bytes png = samples::Encode(source, FORMAT_PNG);
    ASSERT_TRUE(samples::Decode(image, png, FORMAT_PNG));
    EXPECT_EQ(image.info.frame_to_read, 0);
    EXPECT_EQ(image.info.jpeg_quality, 75);
    EXPECT_EQ(image.info.format, FORMAT_PNG);
}

TEST(LoadSave, FailedReadKeepsThePicture)
{
    DibImage image = samples::Pattern(3, 3, 8);
    uint8_t *block = image.block;
    Bytes junk{'n', 'o', 'p', 'e'};
    EXPECT_FALSE(samples::Decode(image, junk, FORMAT_TGA));
    EXPECT_STREQ(image.GetLastError(), "Not a TGA");
    // The pixel block is the same allocation, and pixel (1,1) still holds its pattern value.
    EXPECT_EQ(image.block, block);
    EXPECT_EQ(image.GetPixelIndex(1, 1), 3);
    // GIF fails without a message: the previous text is emptied.
    EXPECT_FALSE(samples::Decode(image, junk, FORMAT_GIF));
    EXPECT_STREQ(image.GetLastError(), "");
}

TEST(LoadSave, WriteLeavesTheImageItsBuffers)
{
    DibImage image = samples::Pattern(4, 4, 24);
    image.AlphaCreate();
    uint8_t *block = image.block, *alpha = image.alpha;
    Bytes tga = samples::Encode(image, FORMAT_TGA);
    ASSERT_FALSE(tga.empty());
    EXPECT_EQ(image.block, block);
    EXPECT_EQ(image.alpha, alpha);
    // The encoder shares the image only while writing; afterwards nothing is shared.
    EXPECT_EQ(image.info.shared_from, nullptr);
    image.SetPixelColor(0, 0, samples::PatternColor(1, 1)); // still ours
}

TEST(LoadSave, FilesAndMemory)
{
    DibImage image = samples::Pattern(5, 4, 8);
    std::string path = testing::TempDir() + "vx_image_load_save.bmp";
    ASSERT_TRUE(image.Save(path.c_str(), FORMAT_BMP));
    DibImage back;
    ASSERT_TRUE(back.Load(path.c_str(), FORMAT_BMP));
    EXPECT_EQ(back.GetPixelIndex(4, 3), image.GetPixelIndex(4, 3));
    // Each char is widened as it stands, which keeps an ASCII path unchanged.
    std::wstring wide(path.begin(), path.end());
    DibImage wback;
    ASSERT_TRUE(wback.LoadW(wide.c_str(), FORMAT_BMP));
    EXPECT_EQ(wback.GetWidth(), 5);
    DibImage by_path(path.c_str(), FORMAT_BMP);
    EXPECT_EQ(by_path.GetHeight(), 4);
    remove(path.c_str());

    image.SetError("kept");
    EXPECT_FALSE(image.Load("/nonexistent/dir/file.bmp", FORMAT_BMP));
    // A file that cannot be opened leaves the earlier error text in place.
    EXPECT_STREQ(image.GetLastError(), "kept");
    EXPECT_FALSE(image.Save("/nonexistent/dir/file.bmp", FORMAT_BMP));

    Bytes bmp = samples::Encode(image, FORMAT_BMP);
    // Constructor that decodes straight from a memory buffer.
    DibImage from_memory(bmp.data(), (uint32_t)bmp.size(), FORMAT_BMP);
    EXPECT_EQ(from_memory.GetPixelIndex(2, 2), image.GetPixelIndex(2, 2));
}
