// Decode times of 1600x1200 pictures from memory: TGA plain and run-length
// at 24 and 32 bits, and the BMP of the same picture for comparison.
//   vx_bench_image [--runs N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "image/dib_image.h"

namespace {

// 1600 and 1200 both exceed 255, so the TGA header stores each as two little-endian bytes: 1600 =
// 0x640 gives 0x40 then 0x06.
const int kWidth = 1600, kHeight = 1200;

using Bytes = std::vector<uint8_t>;

// Smooth gradients with flat bands, so that run-length data has both runs
// and literal stretches.
void Pixel(int x, int y, uint8_t *bgra)
{
    // Pixels are flat where the 40-row band is even and the 64-column block is a multiple of
    // three. For example, x 0..63 with y 0..39 is flat, but x 64..191 is not. Flat pixels are
    // identical, so they form runs.
    bool flat = (y / 40) % 2 == 0 && (x / 64) % 3 == 0;
    // Outside flat areas, neighbouring pixels differ: x*7 changes by 7 per column, for example.
    // This yields literal packets; the uint8_t casts wrap the values.
    bgra[0] = flat ? 40 : (uint8_t)(x * 7 + y);
    bgra[1] = flat ? 80 : (uint8_t)(x ^ y);
    bgra[2] = flat ? 120 : (uint8_t)(y * 3);
    bgra[3] = flat ? 255 : (uint8_t)(x + y * 5);
}

Bytes TgaHeader(int type, int depth)
{
    // The 18-byte TGA header holds the image type at byte 2 and width and height at bytes 12..15.
    // Byte 16 holds the pixel depth, and the image descriptor at byte 17 stays zero.
    Bytes h(18, 0);
    h[2] = (uint8_t)type;
    h[12] = kWidth & 255;
    h[13] = kWidth >> 8;
    h[14] = kHeight & 255;
    h[15] = kHeight >> 8;
    h[16] = (uint8_t)depth;
    return h;
}

Bytes TgaPlain(int depth)
{
    Bytes f = TgaHeader(2, depth);
    uint8_t p[4];
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            Pixel(x, y, p);
            // At 24 bits only the first three bytes (B, G, R) are written and alpha is dropped; at
            // 32 bits all four are written.
            f.insert(f.end(), p, p + depth / 8);
        }
    return f;
}

Bytes TgaRle(int depth)
{
    Bytes f = TgaHeader(10, depth);
    int n = depth / 8;
    // The row buffer always holds four bytes per pixel, whatever the depth, and only the first n
    // bytes of each pixel are compared or written.
    std::vector<uint8_t> row((size_t)kWidth * 4);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x)
            Pixel(x, y, &row[(size_t)x * 4]);
        auto same = [&](int a, int b) { return memcmp(&row[(size_t)a * 4], &row[(size_t)b * 4], (size_t)n) == 0; };
        for (int x = 0; x < kWidth;) {
            int run = 1;
            // The 128 cap fits the seven count bits of a packet header, which stores count minus
            // one. Packets never cross rows, because x restarts at each row.
            while (x + run < kWidth && run < 128 && same(x, x + run))
                ++run;
            if (run > 1) {
                // A run of 64 flat pixels gives header 0x80 | 63 = 0xBF followed by one pixel.
                f.push_back((uint8_t)(0x80 | (run - 1)));
                f.insert(f.end(), &row[(size_t)x * 4], &row[(size_t)x * 4] + n);
                x += run;
                continue;
            }
            int lit = 1;
            // The literal stops before a pixel that equals its right neighbour, so that pair can
            // start the next run packet.
            while (x + lit < kWidth && lit < 128 && !(x + lit + 1 < kWidth && same(x + lit, x + lit + 1)))
                ++lit;
            f.push_back((uint8_t)(lit - 1));
            for (int i = 0; i < lit; ++i)
                f.insert(f.end(), &row[(size_t)(x + i) * 4], &row[(size_t)(x + i) * 4] + n);
            x += lit;
        }
    }
    return f;
}

Bytes Bmp24()
{
    // Each BMP row is padded to four bytes. 1600 * 3 = 4800 is already a multiple of 4, so row =
    // 4800 and the size is 54 + 4800 * 1200 = 5,760,054.
    int row = (kWidth * 3 + 3) & ~3;
    uint32_t size = 54 + (uint32_t)row * kHeight;
    Bytes f(size, 0);
    auto put = [&](size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            f[at + i] = (uint8_t)(v >> (8 * i));
    };
    f[0] = 'B';
    f[1] = 'M';
    put(2, size, 4);
    put(10, 54, 4);
    // An info header of size 40 with a positive height means bottom-up rows. The fields left zero
    // give no compression.
    put(14, 40, 4);
    put(18, kWidth, 4);
    put(22, kHeight, 4);
    put(26, 1, 2);
    put(28, 24, 2);
    uint8_t p[4];
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // Rows are stored bottom-up, so stored row 0 takes Pixel row kHeight - 1.
            Pixel(x, kHeight - 1 - y, p);
            memcpy(&f[54 + (size_t)y * row + (size_t)x * 3], p, 3);
        }
    return f;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // For an even count this returns the upper of the two middle values. Callers pass only
    // non-empty vectors.
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    int runs = 21;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--runs" && i + 1 < argc)
            runs = std::max(1, atoi(argv[++i]));
    struct Case {
        const char *name;
        Bytes file;
        int code;
    } cases[] = {
        {"TGA 24-bit plain", TgaPlain(24), FORMAT_TGA}, {"TGA 32-bit plain", TgaPlain(32), FORMAT_TGA},
        {"TGA 24-bit RLE", TgaRle(24), FORMAT_TGA},     {"TGA 32-bit RLE", TgaRle(32), FORMAT_TGA},
        {"BMP 24-bit", Bmp24(), FORMAT_BMP},
    };
    printf("%dx%d, median and fastest of %d decodes from memory\n", kWidth, kHeight, runs);
    for (Case &c : cases) {
        std::vector<double> ms;
        for (int r = 0; r < runs; ++r) {
            // A fresh image for each run, so a decode never reuses the buffers of the previous
            // one; the timing covers LoadFromMemory alone.
            DibImage image;
            auto t0 = std::chrono::steady_clock::now();
            bool ok = image.LoadFromMemory(c.file.data(), (uint32_t)c.file.size(), c.code);
            auto t1 = std::chrono::steady_clock::now();
            if (!ok) {
                printf("%-18s failed: %s\n", c.name, image.GetLastError());
                // The first failure ends that case. If it fails on the first run, only the failure
                // line is printed.
                break;
            }
            ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
        if (!ms.empty())
            printf("%-18s %8zu bytes  median %7.2f ms  min %7.2f ms\n", c.name, c.file.size(), Median(ms),
                   *std::min_element(ms.begin(), ms.end()));
    }
    return 0;
}
