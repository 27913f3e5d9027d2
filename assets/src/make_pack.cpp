// vx_make_pack OUTPUT DIR...
// Builds a resource pack from every regular file of the directories (names
// starting with "." left out), in name order, replacing OUTPUT.
#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/resource_pack.h"

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: vx_make_pack OUTPUT DIR...\n");
        return 2;
    }
    std::vector<std::string> files;
    for (int i = 2; i < argc; ++i) {
        DIR *d = opendir(argv[i]);
        if (!d) {
            std::fprintf(stderr, "vx_make_pack: cannot read %s\n", argv[i]);
            return 1;
        }
        std::vector<std::string> here;
        while (dirent *e = readdir(d)) {
            if (e->d_name[0] == '.')
                continue;
            const std::string path = std::string(argv[i]) + "/" + e->d_name;
            struct stat st;
            if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                here.push_back(path);
        }
        closedir(d);
        std::sort(here.begin(), here.end());
        files.insert(files.end(), here.begin(), here.end());
    }

    const std::string output = argv[1];
    const std::string partial = output + ".partial";
    unlink(partial.c_str());
    {
        ResourcePack pack(partial.c_str(), 1);
        for (const std::string &f : files)
            if (pack.AddFile(f.c_str()) < 0) {
                // The first of two files of one name wins; anything else is an error.
                const std::string base = f.substr(f.find_last_of('/') + 1);
                if (pack.Find(base.c_str()) < 0) {
                    std::fprintf(stderr, "vx_make_pack: cannot add %s\n", f.c_str());
                    return 1;
                }
                std::fprintf(stderr, "vx_make_pack: %s is already in the pack; skipped\n", f.c_str());
            }
    }
    if (rename(partial.c_str(), output.c_str()) != 0) {
        std::fprintf(stderr, "vx_make_pack: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}
