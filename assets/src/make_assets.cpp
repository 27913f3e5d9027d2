// vx_make_assets DIR [TEXTURE_LIST...] [--png]
// Paints every picture the game registers and synthesises its sound
// samples into DIR. The texture lists name the textures the models use (any
// token ending in an image extension counts, so the models' own generator
// source serves as well); each gets a generic surface picture.
// --png also writes PNG copies into DIR/png for looking at.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "pictures.h"
#include "sounds.h"

namespace {

bool IsImageName(const std::string &s)
{
    std::string lower;
    for (char c : s)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char *ext : {".jpg", ".jpeg", ".png", ".bmp", ".tga", ".gif"}) {
        const size_t n = std::strlen(ext);
        if (lower.size() > n && lower.compare(lower.size() - n, n, ext) == 0)
            return true;
    }
    return false;
}

// Texture names of the models: the tokens of the list that end in an image
// extension, without any directory or quoting.
std::set<std::string> ReadTextureList(const std::string &path)
{
    std::set<std::string> names;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        for (char &c : line)
            if (std::strchr("`|*,;:()[]\"'<>", c))
                c = ' ';
        std::istringstream words(line);
        std::string w;
        while (words >> w) {
            const size_t slash = w.find_last_of("/\\");
            if (slash != std::string::npos)
                w = w.substr(slash + 1);
            if (IsImageName(w))
                names.insert(w);
        }
    }
    return names;
}

} // namespace

int main(int argc, char **argv)
{
    std::string dir;
    std::vector<std::string> lists;
    bool png = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--png") == 0)
            png = true;
        else if (dir.empty())
            dir = argv[i];
        else
            lists.push_back(argv[i]);
    }
    if (dir.empty()) {
        std::fprintf(stderr, "usage: vx_make_assets DIR [TEXTURE_LIST...] [--png]\n");
        return 2;
    }
    mkdir(dir.c_str(), 0755);

    PictureSink sink;
    sink.dir = dir;
    sink.png_copies = png;
    PaintHudPictures(sink);
    PaintPlanetPictures(sink);
    PaintSkyPictures(sink);
    PaintFlarePictures(sink);
    PaintCrosshairPictures(sink);
    PaintAnimationFrames(sink);
    PaintLoadingPicture(sink);
    std::set<std::string> painted(sink.written.begin(), sink.written.end());
    for (const std::string &list : lists)
        for (const std::string &name : ReadTextureList(list))
            if (painted.insert(name).second)
                PaintModelTexture(sink, name);
    std::vector<std::string> sounds;
    const bool sounds_ok = MakeSounds(dir, sounds);
    return sink.failed || !sounds_ok ? 1 : 0;
}
