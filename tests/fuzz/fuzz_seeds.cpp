// Writes the seed corpus of the decoders' fuzz targets: a few small valid
// files per codec, one folder per codec under the given directory.
#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "image/sample_files.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    std::string root = argv[1];
    mkdir(root.c_str(), 0755);
    int written = 0;
    for (const samples::Seed &seed : samples::SeedFiles()) {
        std::string dir = root + "/" + seed.codec;
        mkdir(dir.c_str(), 0755);
        std::string path = dir + "/" + seed.name;
        FILE *f = fopen(path.c_str(), "wb");
        if (!f) {
            fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        fwrite(seed.data.data(), 1, seed.data.size(), f);
        fclose(f);
        ++written;
    }
    printf("%d seed files in %s\n", written, root.c_str());
    return 0;
}
