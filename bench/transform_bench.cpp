// Times of the pixel transforms on pictures of every depth, and of the
// decode of small TIFF files whose orientation asks for them: a tall 1-bit
// page (67 x 65524 pixels in a few hundred bytes) and the largest pages of
// 1 and 8 bits the picture budget holds. Given files, decodes each once
// instead and prints its time and how far it raised the peak resident
// memory.
//   vx_bench_transform [--runs N] [FILE...]
#include <tiffio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "image/dib_image.h"

namespace {

using Bytes = std::vector<uint8_t>;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Ms(const std::function<void()> &work)
{
    auto t0 = std::chrono::steady_clock::now();
    work();
    auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

// A page of w x h gray pixels of 1 or 8 bits in the given orientation, in
// one zstd strip: white but for a few marks, so that the file stays small.
Bytes SmallTiff(uint32_t w, uint32_t h, int bits, int orientation)
{
    char path[] = "/tmp/vx_bench_tiff_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0)
        return Bytes();
    TIFF *tif = TIFFFdOpen(fd, path, "w");
    if (!tif)
        return Bytes();
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, (uint16_t)bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, (uint16_t)1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, (uint16_t)PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, (uint16_t)orientation);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, (uint16_t)COMPRESSION_ZSTD);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
    std::vector<uint8_t> row(((size_t)w * bits + 7) / 8);
    for (uint32_t y = 0; y < h; ++y) {
        std::fill(row.begin(), row.end(), 0);
        if (y == 0)
            row[0] = 0x80;
        if (y == h - 1)
            row.back() = 1;
        TIFFWriteScanline(tif, row.data(), y, 0);
    }
    TIFFClose(tif);
    std::ifstream in(path, std::ios::binary);
    Bytes out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    unlink(path);
    return out;
}

long StatusKb(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    size_t n = strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, n, field) == 0)
            return atol(line.c_str() + n);
    return -1;
}

int FormatOf(const std::string &path)
{
    std::string ext = path.substr(path.find_last_of('.') + 1);
    for (char &c : ext)
        c = (char)tolower((unsigned char)c);
    if (ext == "gif")
        return FORMAT_GIF;
    if (ext == "jpg" || ext == "jpeg")
        return FORMAT_JPEG;
    if (ext == "png")
        return FORMAT_PNG;
    if (ext == "ico")
        return FORMAT_ICO;
    if (ext == "tif" || ext == "tiff")
        return FORMAT_TIFF;
    if (ext == "tga")
        return FORMAT_TGA;
    if (ext == "pcx")
        return FORMAT_PCX;
    return FORMAT_BMP;
}

// One decode of each file, in a process of its own whose peak is reset
// first (clear_refs 5), so that what the decode adds to it is its own and
// no memory an earlier decode freed serves it.
int DecodeFiles(int argc, char **argv, int first)
{
    // libtiff's error box is switched off by the first TIFF decode.
    DibImage quiet;
    uint8_t junk[4] = {0, 0, 0, 0};
    quiet.LoadFromMemory(junk, 4, FORMAT_TIFF);
    for (int i = first; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        fflush(stdout);
        pid_t child = fork();
        if (child == 0) {
            std::ofstream("/proc/self/clear_refs") << "5";
            long before = StatusKb("VmRSS:");
            DibImage image;
            bool ok = false;
            double ms = Ms([&] { ok = image.LoadFromMemory(file.data(), (uint32_t)file.size(), FormatOf(argv[i])); });
            long peak = StatusKb("VmHWM:");
            printf("%-40s %8zu bytes  %9.1f ms  peak +%8.1f MiB  %s %dx%d %s\n", argv[i], file.size(), ms,
                   (peak - before) / 1024.0, ok ? "decoded" : "refused", ok ? image.GetWidth() : 0,
                   ok ? image.GetHeight() : 0, ok ? "" : image.GetLastError());
            fflush(stdout);
            _exit(0);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
            printf("%-40s ended by signal or not started\n", argv[i]);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    int runs = 11, first_file = argc;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--runs" && i + 1 < argc)
            runs = std::max(1, atoi(argv[++i]));
        else {
            first_file = i;
            break;
        }
    }
    if (first_file < argc)
        return DecodeFiles(argc, argv, first_file);

    DibImage quiet;
    uint8_t junk[4] = {0, 0, 0, 0};
    quiet.LoadFromMemory(junk, 4, FORMAT_TIFF);
    printf("median and fastest of %d runs\n", runs);
    // The tall page of the 158-byte file that took over a second, and the
    // largest pages of 1 and 8 bits the budget holds, turned a quarter and
    // mirrored.
    struct Page {
        const char *name;
        Bytes file;
    } pages[] = {
        {"decode TIFF 67x65524 1-bit orientation 3", SmallTiff(67, 65524, 1, 3)},
        {"decode TIFF 5952x5952 1-bit orientation 5", SmallTiff(5952, 5952, 1, 5)},
        {"decode TIFF 5600x5600 8-bit orientation 7", SmallTiff(5600, 5600, 8, 7)},
    };
    for (const Page &page : pages) {
        std::vector<double> ms;
        for (int r = 0; r < runs; ++r) {
            DibImage image;
            bool ok = false;
            ms.push_back(Ms([&] { ok = image.LoadFromMemory(page.file.data(), (uint32_t)page.file.size(), FORMAT_TIFF); }));
            if (!ok) {
                printf("%s: failed: %s\n", page.name, image.GetLastError());
                return 1;
            }
        }
        printf("%-44s %4zu bytes  median %8.2f ms  min %8.2f ms\n", page.name, page.file.size(), Median(ms),
               *std::min_element(ms.begin(), ms.end()));
    }

    struct Transform {
        const char *name;
        std::function<bool(DibImage &)> run;
    } transforms[] = {
        {"Mirror", [](DibImage &i) { return i.Mirror(); }},
        {"FlipVertical", [](DibImage &i) { return i.FlipVertical(); }},
        {"Rotate180", [](DibImage &i) { return i.Rotate180(); }},
        {"Rotate90Right", [](DibImage &i) { return i.Rotate90Right(); }},
        {"Rotate90Left", [](DibImage &i) { return i.Rotate90Left(); }},
    };
    // A 4001 x 3001 picture: odd sizes, so that no row ends on a whole byte.
    const int w = 4001, h = 3001;
    for (int bits : {1, 4, 8, 24}) {
        DibImage source(w, h, bits);
        uint8_t *p = source.GetBits();
        for (uint32_t i = 0; i < source.GetRowBytes() * (uint32_t)h; ++i)
            p[i] = (uint8_t)(i * 2654435761u >> 24);
        for (const Transform &t : transforms) {
            std::vector<double> ms;
            for (int r = 0; r < runs; ++r) {
                DibImage image(source, true, false, false);
                ms.push_back(Ms([&] { t.run(image); }));
            }
            char name[64];
            snprintf(name, sizeof name, "%s %dx%d %d-bit", t.name, w, h, bits);
            printf("%-44s            median %8.2f ms  min %8.2f ms\n", name, Median(ms),
                   *std::min_element(ms.begin(), ms.end()));
        }
    }
    return 0;
}
