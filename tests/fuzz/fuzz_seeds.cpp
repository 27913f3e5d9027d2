// Writes the seed corpus of the fuzz targets: a few small valid files per
// codec, a model, a WAV file and a pack holding both, one folder per target
// under the given directory.
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "engine/model_file.h"
#include "engine/resource_pack.h"
#include "image/sample_files.h"

namespace {

// One textured material and a two-node tree of triangles, with the
// per-vertex block of the newer layout at the end of each mesh.
bool WriteModel(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // Each string is passed with its terminating zero included, so a name like "hull.bmp" goes out
    // as 9 bytes.
    auto text = [f](const char *s) { WriteModelText(f, std::vector<char>(s, s + std::string(s).size() + 1)); };
    auto s16s = [f](std::initializer_list<int32_t> v) {
        for (int32_t x : v)
            WriteModelS16(f, x);
    };
    auto f32s = [f](std::initializer_list<float> v) {
        for (float x : v)
            WriteModelF32(f, x);
    };
    WriteModelS16(f, 1);
    for (uint8_t c : {0x40, 0x40, 0x40, 0xC0, 0xC0, 0xC0, 0xFF, 0xFF, 0xFF})
        fputc(c, f);
    text("hull.bmp");
    WriteModelS16(f, 2);
    for (int node = 0; node < 2; ++node) {
        s16s({0});
        text(node == 0 ? "Body [S]" : "Dish");
        if (node == 0)
            s16s({1, 1});
        else
            s16s({0});
        // Nine floats in an identity pattern, then three whose last is the node's index, so the
        // two nodes differ only there.
        f32s({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, float(node)});
        s16s({3});
        f32s({0, 0, 0, 1, 0, 0, 0, 1, 0});
        f32s({0, 0, 1, 0, 0, 1, 0, 0, 1});
        s16s({1, 0, 1, 2});
        f32s({0, 0, 1});
        s16s({1, 0});
        s16s({3});
        f32s({0, 0, 1, 0, 0, 1});
        s16s({1, 0, 1, 2});
        s16s({3});
        f32s({0, 0, 1, 0, 0, 1});
    }
    return fclose(f) == 0;
}

// 16 samples of 8-bit mono sound.
bool WriteWave(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // Little-endian, lowest byte first, as RIFF stores its numbers.
    auto u32 = [f](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            fputc(int(v >> (8 * i)) & 255, f);
    };
    auto u16 = [f](uint32_t v) {
        fputc(int(v & 255), f);
        fputc(int(v >> 8), f);
    };
    fputs("RIFF", f);
    // The RIFF size counts everything after itself: 36 bytes of header and format chunk, plus the
    // 16 sample bytes.
    u32(36 + 16);
    fputs("WAVEfmt ", f);
    u32(16);
    // PCM, one channel.
    u16(1);
    u16(1);
    u32(11025);
    // The byte rate is the sample rate times one channel times one byte: 11025.
    u32(11025);
    u16(1);
    u16(8);
    fputs("data", f);
    // Unsigned 8-bit samples centre on 128; the loop alternates 88 and 168, a square wave of 16
    // bytes.
    u32(16);
    for (int i = 0; i < 16; ++i)
        fputc(128 + (i & 1 ? 40 : -40), f);
    return fclose(f) == 0;
}

bool WriteEngineSeeds(const std::string &root)
{
    // A failed mkdir, such as for a folder left by an earlier run, is ignored; a real failure
    // shows when the files are opened.
    for (const char *d : {"model", "wave", "pack"})
        mkdir((root + "/" + d).c_str(), 0755);
    const std::string model = root + "/model/tree.3d1", wave = root + "/wave/tone.wav";
    if (!WriteModel(model) || !WriteWave(wave))
        return false;
    const std::string pack = root + "/pack/two.pak";
    // Removed first, so the pack written here starts from no file left by an earlier run.
    remove(pack.c_str());
    ResourcePack p(pack.c_str(), 0);
    // AddFile reports failure as a negative value; both entries must go in.
    return p.AddFile(model.c_str()) >= 0 && p.AddFile(wave.c_str()) >= 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Exit code 2 for a usage error, apart from 1 for a failed write.
    if (argc != 2) {
        fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    std::string root = argv[1];
    mkdir(root.c_str(), 0755);
    int written = 0;
    auto write = [&](const std::string &target, const std::string &name, const samples::Bytes &data) {
        std::string dir = root + "/" + target;
        mkdir(dir.c_str(), 0755);
        std::string path = dir + "/" + name;
        FILE *f = fopen(path.c_str(), "wb");
        if (!f) {
            fprintf(stderr, "cannot write %s\n", path.c_str());
            return false;
        }
        fwrite(data.data(), 1, data.size(), f);
        fclose(f);
        ++written;
        return true;
    };
    // Each seed goes in its codec's folder, and the first file that cannot be opened ends the run
    // with 1.
    for (const samples::Seed &seed : samples::SeedFiles()) {
        if (!write(seed.codec, seed.name, seed.data))
            return 1;
        // BMP files with their file header are what the system's loader reads.
        if (seed.codec == "bmp" && seed.data.size() > 2 && seed.data[0] == 'B' && seed.data[1] == 'M' &&
            !write("bitmap", seed.name, seed.data))
            return 1;
    }
    // An extra RLE8 bitmap of 40 x 20 pixels for the system loader's target.
    if (!write("bitmap", "rows-rle8.bmp", samples::BmpRle8Rows(40, 20)))
        return 1;
    if (!WriteEngineSeeds(root)) {
        fprintf(stderr, "cannot write the model, WAV and pack seeds in %s\n", root.c_str());
        return 1;
    }
    // The model, WAV and pack files are not written through `write`, so they are counted here.
    written += 3;
    printf("%d seed files in %s\n", written, root.c_str());
    return 0;
}
