// The painters of every picture of the default pack. Each writes its files
// (JPEG, and PNG copies when asked for looking) into a directory.
#pragma once

#include <string>
#include <vector>

struct PictureSink {
    std::string dir;
    bool png_copies = false;
    std::vector<std::string> written; // file names
    bool failed = false;
};

class Canvas;
// Saves c as dir/name (JPEG); name may carry the alpha companion suffix "1".
void Emit(PictureSink &sink, const std::string &name, const Canvas &c);

void PaintHudPictures(PictureSink &sink);
void PaintPlanetPictures(PictureSink &sink);
void PaintSkyPictures(PictureSink &sink);
void PaintFlarePictures(PictureSink &sink);
void PaintCrosshairPictures(PictureSink &sink);
void PaintAnimationFrames(PictureSink &sink);
void PaintLoadingPicture(PictureSink &sink);
// A generic surface texture for a model texture name (hull, metal, rock...).
void PaintModelTexture(PictureSink &sink, const std::string &name);
