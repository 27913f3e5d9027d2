/*
 * Prices a picture in bytes and checks it against a fixed budget and a per-thread room, recording
 * the last refused size so a caller can report it. The room stays set until ForgetPictureRoom, and
 * the record until ForgetRefusedPicture.
 */
#include "image/picture_budget.h"

namespace {

// Each thread keeps its own room and its own refusal record.
thread_local bool refused = false, refused_for_room = false;
thread_local int64_t refused_width = 0, refused_height = 0;
thread_local uint64_t room = UINT64_MAX;

} // namespace

uint64_t PictureBytes(int64_t width, int64_t height, int bits, uint64_t work)
{
    if (width <= 0 || height <= 0)
        return UINT64_MAX;
    // Every pixel costs at least what is shown of it: more pixels than the
    // budget has room for are refused before any product is formed, so
    // that nothing below can overflow.
    const uint64_t most_pixels = kPictureBudget / kShownBytesPerPixel;
    const uint64_t w = (uint64_t)width, h = (uint64_t)height;
    if (w > most_pixels || h > most_pixels / w || work > kPictureBudget)
        return UINT64_MAX;
    const uint64_t pixels = w * h;
    const uint64_t depth = bits <= 1 ? 1 : bits <= 4 ? 4 : bits <= 8 ? 8 : 24;
    // Rows are padded to four bytes: width 3 at depth 24 gives (72 + 31) >> 5 << 2 = 12 bytes.
    const uint64_t rows = ((w * depth + 31) >> 5 << 2) * h;
    // Four bytes per palette entry, so depth 8 costs 1024.
    const uint64_t palette = depth <= 8 ? 4ull << depth : 0;
    const uint64_t alpha = bits > 24 ? pixels : 0;
    const uint64_t shown = kShownBytesPerPixel * pixels;
    // Extra work replaces the shown bytes only when it is larger.
    return 40 + palette + rows + alpha + (work > shown ? work : shown);
}

void SetPictureRoom(uint64_t bytes) { room = bytes; }

void ForgetPictureRoom() { room = UINT64_MAX; }

bool PictureFits(int64_t width, int64_t height, int bits, uint64_t work)
{
    const uint64_t bytes = PictureBytes(width, height, bits, work);
    if (bytes <= kPictureBudget && bytes <= room)
        return true;
    // Sizes of zero or below are refused without being recorded.
    if (width <= 0 || height <= 0)
        return false;
    refused = true;
    // True when the budget would allow the picture but the room does not.
    refused_for_room = bytes <= kPictureBudget;
    refused_width = width;
    refused_height = height;
    return false;
}

bool LastRefusedPicture(int64_t *width, int64_t *height, bool *for_room)
{
    if (refused) {
        *width = refused_width;
        *height = refused_height;
        if (for_room)
            *for_room = refused_for_room;
    }
    return refused;
}

void ForgetRefusedPicture() { refused = false; }
