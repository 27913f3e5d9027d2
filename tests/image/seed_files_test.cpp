// The fuzzers' seed corpus: every seed is a file its decoder takes, so that
// fuzzing starts from pictures that reach the decoding paths.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "image/dib_image.h"
#include "image/sample_files.h"

TEST(SeedFiles, EachDecodes)
{
    const std::map<std::string, int> codes = {{"bmp", FORMAT_BMP}, {"gif", FORMAT_GIF}, {"jpeg", FORMAT_JPEG},
                                              {"png", FORMAT_PNG}, {"ico", FORMAT_ICO}, {"tiff", FORMAT_TIFF},
                                              {"tga", FORMAT_TGA}, {"pcx", FORMAT_PCX}};
    for (const samples::Seed &seed : samples::SeedFiles()) {
        auto code = codes.find(seed.codec);
        ASSERT_NE(code, codes.end()) << seed.codec;
        DibImage image;
        if (seed.name == "gray-tiled.tif") {
            // Pictures below true colour are read strip by strip: tiles are
            // refused, and the seed keeps that path fuzzed.
            EXPECT_FALSE(samples::Decode(image, seed.data, code->second));
            EXPECT_STREQ(image.GetLastError(), "Corrupted TIFF file!");
            continue;
        }
        EXPECT_TRUE(samples::Decode(image, seed.data, code->second))
            << seed.codec << "/" << seed.name << ": " << image.GetLastError();
        EXPECT_GT(image.GetWidth(), 0) << seed.name;
    }
}
