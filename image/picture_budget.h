// What one picture may cost the game, and what all of them may, counted the
// same way for every way a picture comes in: the image layer's decoders and
// the system's bitmap loader alike. Each checks a picture's size here before
// it allocates anything for it, so that a few bytes of header cannot make
// the game take gigabytes, one picture or many.
#pragma once

#include <cstdint>

// The game holds a picture three times over: the pixels as the image layer
// keeps them (24-bit rows and an alpha plane at most, four bytes a pixel),
// the 32-bit device bitmap made from them, and the 32-bit surface the
// bitmap is copied onto. A 24-megapixel camera photo (6000 x 4000) of any
// kind is 288 000 000 bytes so; the budget is that rounded up to whole
// megabytes, 275 MiB.
constexpr uint64_t kPictureBudget = 275ull << 20;

// What the game may hold of all its pictures at once: the surfaces and
// textures the caches keep, and the picture being loaded. The default pack
// holds about 11 MiB of them; a 24-megapixel planet map and every ship
// texture at 4096 x 4096 with it about 385 MiB, and the largest picture
// takes up to the per-picture budget more while it loads. 1 GiB leaves such
// a pack room to spare and bounds what a pack of a few kilobytes can make
// the game hold.
constexpr uint64_t kGamePictureBudget = 1ull << 30;

// The device bitmap and the surface: four bytes a pixel each.
constexpr uint64_t kShownBytesPerPixel = 8;

// What the game holds for a picture of width x height kept at `bits` a pixel
// (1, 4, 8 or 24 as the image layer rounds them; 32: 24-bit rows and an
// alpha plane): the block of rows and palette, the alpha plane, and eight
// bytes a pixel for the device bitmap and the surface. `work` is what a
// decoder or its library holds beside the kept pixels while decoding (a
// whole-picture buffer, coefficients, a strip): it is freed before the
// device bitmap and the surface are made, so it may take their room and
// counts only where it needs more. UINT64_MAX for sizes past the budget's
// reach or no size at all.
uint64_t PictureBytes(int64_t width, int64_t height, int bits, uint64_t work = 0);

// The room the game has left for the pictures loaded next on this thread:
// the whole-game budget less what its caches hold (a picture loaded again
// into the surface it has is not counted twice). Without it (the image
// layer on its own) only the per-picture budget bounds a picture.
void SetPictureRoom(uint64_t bytes);
void ForgetPictureRoom();

// Whether the game can hold that picture: PictureBytes within the budget
// and within the room left. A refusal is remembered for LastRefusedPicture.
bool PictureFits(int64_t width, int64_t height, int bits, uint64_t work = 0);

// The size of the last picture PictureFits refused on this thread since
// ForgetRefusedPicture; false when there was none. `for_room` tells a
// picture refused for the room left (it would fit the game on its own).
bool LastRefusedPicture(int64_t *width, int64_t *height, bool *for_room = nullptr);
void ForgetRefusedPicture();
