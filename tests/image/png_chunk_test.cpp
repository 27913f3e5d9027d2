// The chunks a PNG file holds beside its picture: what they declare must not
// make the decoder take memory the file does not hold, and ordinary ones
// are read past as before.
#include <gtest/gtest.h>

#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "image/dib_image.h"
#include "image/picture_budget.h"
#include "image/sample_files.h"

using samples::Bytes;

namespace {

void Put32(Bytes &out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back((uint8_t)(v >> shift));
}

Bytes Text(const std::string &s) { return Bytes(s.begin(), s.end()); }

// The bytes of a literal, NULs inside it included, the last one not.
template <size_t N> Bytes Raw(const char (&s)[N]) { return Bytes(s, s + N - 1); }

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes Deflated(const Bytes &data)
{
    uLongf size = compressBound((uLong)data.size());
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, data.data(), (uLong)data.size(), 9), Z_OK);
    out.resize(size);
    return out;
}

// A whole chunk: length, type, data and the CRC of type and data.
Bytes Chunk(const char *type, const Bytes &data)
{
    Bytes out;
    Put32(out, (uint32_t)data.size());
    Bytes body = Cat({Text(type), data});
    out.insert(out.end(), body.begin(), body.end());
    Put32(out, (uint32_t)crc32(0, body.data(), (uInt)body.size()));
    return out;
}

const Bytes kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

Bytes Header(uint32_t width, uint32_t height, int bit_depth, int color_type, int interlace = 0)
{
    Bytes ihdr;
    Put32(ihdr, width);
    Put32(ihdr, height);
    ihdr.insert(ihdr.end(), {(uint8_t)bit_depth, (uint8_t)color_type, 0, 0, (uint8_t)interlace});
    return Chunk("IHDR", ihdr);
}

// 8-bit RGB rows, top first, each led by filter type 0; chunks given go
// before and after the image data.
Bytes RgbPng(int w, int h, const std::vector<Bytes> &before, const std::vector<Bytes> &after)
{
    Bytes raw;
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);
        for (int x = 0; x < w; ++x)
            raw.insert(raw.end(), {(uint8_t)(40 * x), (uint8_t)(50 * y), (uint8_t)(200 - x - y)});
    }
    Bytes file = Cat({kSignature, Header((uint32_t)w, (uint32_t)h, 8, 2)});
    for (const Bytes &c : before)
        file = Cat({file, c});
    file = Cat({file, Chunk("IDAT", Deflated(raw))});
    for (const Bytes &c : after)
        file = Cat({file, c});
    return Cat({file, Chunk("IEND", Bytes())});
}

long StatusKb(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t n = strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, n, field) == 0)
            return atol(line.c_str() + n);
    return -1;
}

// Run in a process of its own: resets the peak resident set to what is
// resident now, decodes, and ends with 0 when the outcome is the one
// expected and the peak rose by at most `most_mib`; says both either way.
void DecodeWithinPeak(const Bytes &file, bool decodes, long most_mib)
{
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5" << std::flush;
    if (!reset) {
        fprintf(stderr, "the peak resident set cannot be reset here");
        _exit(2);
    }
    const long before = StatusKb("VmRSS:");
    DibImage image;
    const bool ok = samples::Decode(image, file, FORMAT_PNG);
    const long rise = StatusKb("VmHWM:") - before;
    fprintf(stderr, "%s, peak rose by %ld KiB", ok ? "decoded" : "refused", rise);
    _exit(before > 0 && ok == decodes && rise <= most_mib * 1024 ? 0 : 1);
}

} // namespace

// A 1 x 1 picture whose one chunk beside it declares a length of
// 0x3FFFFFFF: the library allocated and zeroed a whole gigabyte for each
// of these kinds before it found the file short.
TEST(PngChunks, HugeDeclaredChunksCostNothingAndAreRefused)
{
    // Each decode in a fresh process, whose peak is its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char *type : {"tEXt", "zTXt", "iTXt", "sPLT", "pCAL", "sCAL"}) {
        SCOPED_TRACE(type);
        Bytes declared;
        Put32(declared, 0x3FFFFFFF);
        const Bytes file = Cat({kSignature, Header(1, 1, 8, 0), declared, Text(type), Text("Comment"), Bytes(9, 0)});
        ASSERT_EQ(file.size(), 57u);
        DibImage image;
        EXPECT_FALSE(samples::Decode(image, file, FORMAT_PNG));
        EXPECT_STREQ(image.GetLastError(), "Error reading PNG file");
        EXPECT_EXIT(DecodeWithinPeak(file, false, 32), testing::ExitedWithCode(0), "");
    }
}

// Compressed text inflates to the library's chunk limit (8 MB) a chunk, and
// it kept a thousand of them: 32 such chunks of 8 KB each made a file of a
// quarter megabyte take a quarter gigabyte. The picture still decodes.
TEST(PngChunks, CompressedTextIsNotInflated)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Bytes packed = Deflated(Bytes(7900000, 'a'));
    std::vector<Bytes> chunks;
    for (int i = 0; i < 16; ++i) {
        const Bytes key = Text("Comment" + std::to_string(i));
        chunks.push_back(Chunk("zTXt", Cat({key, Bytes{0, 0}, packed})));
        chunks.push_back(Chunk("iTXt", Cat({key, Bytes{0, 1, 0, 0, 0}, packed})));
    }
    const Bytes file = RgbPng(2, 2, chunks, {});
    ASSERT_LT(file.size(), 300000u);
    DibImage image;
    ASSERT_TRUE(samples::Decode(image, file, FORMAT_PNG));
    EXPECT_EQ(image.GetPixelColor(1, 0).rgbGreen, 50);
    EXPECT_EXIT(DecodeWithinPeak(file, true, 32), testing::ExitedWithCode(0), "");
}

// A size that fits at no depth is refused before the library sets up rows
// for it: two rows of a million 8-byte pixels were 16 MB from 69 bytes.
TEST(PngChunks, SizeBeyondTheBudgetIsRefusedBeforeItsRows)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Bytes file = Cat({kSignature, Header(1000000, 1000000, 16, 6, 1),
                            Chunk("IDAT", Deflated(Bytes(100, 0))), Chunk("IEND", Bytes())});
    ForgetRefusedPicture();
    DibImage image;
    EXPECT_FALSE(samples::Decode(image, file, FORMAT_PNG));
    EXPECT_STREQ(image.GetLastError(), "Error reading PNG file");
    int64_t width = 0, height = 0;
    ASSERT_TRUE(LastRefusedPicture(&width, &height));
    EXPECT_EQ(width, 1000000);
    EXPECT_EQ(height, 1000000);
    EXPECT_EXIT(DecodeWithinPeak(file, false, 4), testing::ExitedWithCode(0), "");

    // A single column as tall as the budget allows (it costs least at 24
    // bits, where it has no palette) still gets its rows.
    const uint32_t tall = (uint32_t)samples::RowsWithinBudget(1, 24);
    ASSERT_GT(PictureBytes(1, tall, 1), kPictureBudget);
    const Bytes column = Cat({kSignature, Header(1, tall, 8, 2), Chunk("IDAT", Deflated(Bytes(8, 0))),
                              Chunk("IEND", Bytes())});
    ForgetRefusedPicture();
    EXPECT_FALSE(samples::Decode(image, column, FORMAT_PNG)); // its data ends after two rows
    EXPECT_FALSE(LastRefusedPicture(&width, &height));
}

// The chunks of ordinary files, before and after the picture: text plain,
// compressed and international, a suggested palette, calibration, scale and
// Exif data. They are read past; the picture is the same as without them.
TEST(PngChunks, OrdinaryChunksAreReadPast)
{
    const std::vector<Bytes> before = {
        Chunk("tEXt", Raw("Title\0A picture")),
        Chunk("zTXt", Cat({Raw("Comment\0\0"), Deflated(Text("Made for the test, twice over."))})),
        Chunk("iTXt", Raw("XML:com.adobe.xmp\0\0\0en\0\0<x:xmpmeta/>")),
        Chunk("iTXt", Cat({Raw("Description\0\1\0\0\0"), Deflated(Text("Bands of colour"))})),
        Chunk("sPLT", Cat({Raw("colours\0\x08"), Bytes{10, 20, 30, 255, 0, 1}})),
        Chunk("pCAL", Raw("Height\0\0\0\0\0\0\0\0\x0A\0\x02m\0" "0\0" "1")),
        Chunk("sCAL", Raw("\x01" "1.5\0" "2.5")),
        Chunk("eXIf", Bytes{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0}),
    };
    const std::vector<Bytes> after = {Chunk("tEXt", Raw("Author\0Nobody"))};
    DibImage plain, annotated;
    ASSERT_TRUE(samples::Decode(plain, RgbPng(5, 4, {}, {}), FORMAT_PNG));
    ASSERT_TRUE(samples::Decode(annotated, RgbPng(5, 4, before, after), FORMAT_PNG)) << annotated.GetLastError();
    ASSERT_EQ(annotated.GetWidth(), 5);
    ASSERT_EQ(annotated.GetHeight(), 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            // File row 0 is the top row.
            const RGBQUAD c = annotated.GetPixelColor(x, 3 - y);
            EXPECT_EQ(c.rgbRed, 40 * x);
            EXPECT_EQ(c.rgbGreen, 50 * y);
            EXPECT_EQ(c.rgbBlue, 200 - x - y);
        }
    EXPECT_EQ(memcmp(plain.GetBits(), annotated.GetBits(), plain.header.biSizeImage), 0);
}
