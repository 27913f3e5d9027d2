// PNG adapter over libpng, reading and writing through the ImageStream.
#include "image/png_image.h"

#include <png.h>

#include <cstdlib>
#include <cstring>

#include "image/picture_budget.h"

namespace {

// Feeds libpng from the ImageStream. A short read calls png_error, which through PngSilentError
// longjmps back to the setjmp block in Decode, so a truncated file ends there with "Error reading
// PNG file" instead of yielding rows of stale bytes.
void PngReadCallback(png_structp png, png_bytep data, png_size_t length)
{
    ImageStream *stream = static_cast<ImageStream *>(png_get_io_ptr(png));
    if (stream->Read(data, 1, length) != length)
        png_error(png, "Read Error");
}

// The writing twin of PngReadCallback: a short write calls png_error, which lands in Encode's
// setjmp block, and that block frees the row, the palette copy and any temporary alpha plane.
void PngWriteCallback(png_structp png, png_bytep data, png_size_t length)
{
    ImageStream *stream = static_cast<ImageStream *>(png_get_io_ptr(png));
    if (stream->Write(data, 1, length) != length)
        png_error(png, "Write Error");
}

// Any nonzero result from Flush counts as failure and unwinds through the same jump buffer as a
// failed write.
void PngFlushCallback(png_structp png)
{
    ImageStream *stream = static_cast<ImageStream *>(png_get_io_ptr(png));
    if (stream->Flush() != 0)
        png_error(png, "Flush Error");
}

// The layer prints nothing: library errors come back through the jump
// buffer alone, warnings are dropped.
void PngSilentError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngSilentWarning(png_structp, png_const_charp) {}

} // namespace

// Reads the header, checks the picture against the budget, sets the library's transforms, creates
// the image and then copies the library's rows into it bottom-up, with alpha split into a separate
// plane.
bool PngImage::Decode(ImageStream &stream)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngSilentError, PngSilentWarning);
    if (!png) {
        SetError("Failed to create PNG structure");
        return false;
    }
    png_infop pinfo = png_create_info_struct(png);
    if (!pinfo) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        SetError("Failed to initialize PNG info structure");
        return false;
    }
    // These are volatile because they are assigned after setjmp and then read in its error branch;
    // after a longjmp, a non-volatile local changed in that span has an indeterminate value.
    uint8_t *volatile buffer = nullptr;
    png_bytep *volatile rows = nullptr;
    // Every png_error from here on lands in this branch, including the budget refusal and
    // out-of-memory. Before the allocations at 249 both pointers are null, and free of null does
    // nothing.
    if (setjmp(png_jmpbuf(png))) {
        free(buffer);
        free(rows);
        png_destroy_read_struct(&png, &pinfo, nullptr);
        SetError("Error reading PNG file");
        return false;
    }
    png_set_read_fn(png, &stream, PngReadCallback);
    // Text, suggested palettes, calibration, scale and Exif data are never
    // read here: the library skips them unread. Their handlers would first
    // allocate and zero the length a chunk declares (it only warns at its own
    // chunk limit), and inflate compressed text up to that limit, for each
    // of a thousand chunks: a few bytes could make it take gigabytes.
    static const png_byte kUnused[] = "tEXt\0zTXt\0iTXt\0sPLT\0pCAL\0sCAL\0eXIf";
    // The list holds seven four-letter names, each followed by a NUL, in 35 bytes, so sizeof / 5
    // gives the count of 7.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kUnused, (int)(sizeof kUnused / 5));
    png_read_info(png, pinfo);

    png_uint_32 width = 0, height = 0;
    int bit_depth = 0, color_type = 0, interlace = 0;
    // These are the header's values as stored. The transforms set below do not change them, so
    // width and height stay the file's size for every later check and loop.
    png_get_IHDR(png, pinfo, &width, &height, &bit_depth, &color_type, &interlace, nullptr, nullptr);
    // A size that fits at no depth is refused before the library sets up
    // its rows for it (two of up to 8 bytes a pixel): the least a picture
    // can cost is at 1 bit, or at 24 where rows are so narrow that the
    // 1-bit palette outweighs them.
    const int least_bits = PictureBytes(width, height, 1) <= PictureBytes(width, height, 24) ? 1 : 24;
    // A refusal goes through png_error, so it ends in the setjmp block. PictureFits has already
    // remembered the size for LastRefusedPicture.
    if (!PictureFits(width, height, least_bits))
        png_error(png, "picture too large");
    // This is the file's bits per pixel before any transform. For example, 8-bit RGBA is 8 x 4 =
    // 32, 16-bit RGBA is 64, and 16-bit gray with alpha is 32.
    int pixel_depth = bit_depth * png_get_channels(png, pinfo);
    // Deep pixels with alpha are composed onto the background: from here
    // on they count as RGB.
    int effective_type = (pixel_depth != 32 && pixel_depth > 16) ? PNG_COLOR_TYPE_RGB : color_type;

    png_color_16p file_background = nullptr;
    bool has_background = png_get_bKGD(png, pinfo, &file_background) != 0;
    // Except at 32 bits a pixel, the library composes alpha onto a background. It uses the file's
    // bKGD colour, in the file's gamma and expanded, or else a gray of 192 in screen gamma. At 32
    // bits the alpha is kept, and the file's background is only recorded in info.background.
    if (pixel_depth != 32) {
        if (has_background) {
            png_set_background(png, file_background, PNG_BACKGROUND_GAMMA_FILE, 1, 1.0);
        } else {
            png_color_16 gray;
            gray.index = 0;
            gray.red = gray.green = gray.blue = 192;
            gray.gray = 0;
            png_set_background(png, &gray, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
        }
    } else if (has_background) {
        // Only the low eight bits of each 16-bit bKGD sample survive the casts.
        info.background.rgbRed = (uint8_t)file_background->red;
        info.background.rgbGreen = (uint8_t)file_background->green;
        info.background.rgbBlue = (uint8_t)file_background->blue;
    }
    if (bit_depth == 16)
        png_set_strip_16(png);

    // The file's palette and transparency as stored, before any transform.
    png_colorp file_palette = nullptr;
    int palette_count = 0;
    // The count is capped at 256 so that the copy loop cannot run past palette_rgb's 768 bytes.
    bool has_palette = png_get_PLTE(png, pinfo, &file_palette, &palette_count) != 0;
    uint8_t palette_rgb[256 * 3];
    if (palette_count > 256)
        palette_count = 256;
    for (int i = 0; has_palette && i < palette_count; ++i) {
        palette_rgb[i * 3] = file_palette[i].red;
        palette_rgb[i * 3 + 1] = file_palette[i].green;
        palette_rgb[i * 3 + 2] = file_palette[i].blue;
    }
    png_bytep trans_alpha = nullptr;
    int trans_count = 0;
    uint8_t trans[256];
    // A tRNS chunk of a gray or RGB file gives a single colour, not an alpha table. In that case
    // trans_alpha is null and the count is forced to 0, so only palette files use trans.
    if (png_get_tRNS(png, pinfo, &trans_alpha, &trans_count, nullptr) == 0 || !trans_alpha)
        trans_count = 0;
    if (trans_count > 256)
        trans_count = 256;
    if (trans_count)
        memcpy(trans, trans_alpha, (size_t)trans_count);

    // This path is taken for 8-bit RGBA, and for 16-bit gray with alpha, which is stripped to 8
    // bits and expanded to RGB. store_row's alpha branch expects four bytes a pixel in the order
    // red, green, blue, alpha.
    if (effective_type == PNG_COLOR_TYPE_RGB_ALPHA ||
        (effective_type == PNG_COLOR_TYPE_GRAY_ALPHA && pixel_depth == 32)) {
        if (effective_type == PNG_COLOR_TYPE_GRAY_ALPHA) {
            png_set_gray_to_rgb(png);
            png_set_expand(png);
        }
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    // For Adam7, png_set_interlace_handling returns 7. The read loop then fetches every row seven
    // times, and the library merges each pass into the same row buffer.
    int passes = interlace != PNG_INTERLACE_NONE ? png_set_interlace_handling(png) : 1;
    // This must follow every png_set_* transform. The channels, depth and row bytes read next then
    // describe the rows the library will deliver, not the file.
    png_read_update_info(png, pinfo);

    // What the library delivers after its transforms decides the depth;
    // a palette or gray file expanded for its background comes out RGB.
    int channels = png_get_channels(png, pinfo);
    int out_depth = png_get_bit_depth(png, pinfo);
    size_t row_bytes = png_get_rowbytes(png, pinfo);
    // Three or four channels give 24 (alpha goes to its own plane). Two channels, gray with alpha,
    // give 8, and store_row keeps only the gray byte. One channel keeps the delivered depth of 1,
    // 2, 4 or 8.
    int bits = channels >= 3 ? 24 : channels == 2 ? 8 : out_depth;
    bool with_alpha = channels == 4;
    // Interlaced passes are merged by the library into whole-image rows,
    // held beside the picture until the last pass.
    size_t slack = row_bytes > (size_t)(width + 1) / 2 ? row_bytes : (size_t)(width + 1) / 2;
    // Only an interlaced file needs a buffer for every row. Otherwise one row buffer is reused for
    // each row.
    size_t buffered_rows = passes > 1 ? height : 1;
    const int kept_bits = with_alpha ? 32 : bits;
    // The second check counts the row buffers as work. For example, on a 64-bit build, a
    // non-interlaced RGB picture 1000 wide needs one row of 3000 + 10 + 8 = 3018 bytes, while an
    // interlaced 1000 x 1000 one needs 1000 x 3018 = 3 018 000. These failures return directly
    // because nothing has been allocated yet.
    if (!PictureFits(width, height, kept_bits) ||
        !PictureFits(width, height, kept_bits, (uint64_t)buffered_rows * (slack + 10 + sizeof(png_bytep))) ||
        !Create((int32_t)width, (int32_t)height, bits, FORMAT_PNG)) {
        png_destroy_read_struct(&png, &pinfo, nullptr);
        SetError("Error reading PNG file");
        return false;
    }
    if (channels == 1) {
        if (has_palette && color_type == PNG_COLOR_TYPE_PALETTE) {
            SetPalette(palette_rgb, (uint32_t)palette_count);
        } else if (out_depth == 2) {
            for (int i = 0; i < 4; ++i)
                SetPaletteColor((uint8_t)i, (uint8_t)(85 * i), (uint8_t)(85 * i), (uint8_t)(85 * i), 0);
        } else {
            SetGrayPalette();
        }
        // The tRNS alpha values go into rgbReserved. A single entry of alpha 0 at index 0 becomes
        // transparent_index 0. Otherwise the palette carries alpha and the entries past the table
        // are made opaque. For example, with 3 values and 16 colours, entries 3 to 15 get 255.
        if (trans_count && color_type == PNG_COLOR_TYPE_PALETTE) {
            RGBQUAD *palette = GetPalette();
            uint32_t n = (uint32_t)trans_count < GetNumColors() ? (uint32_t)trans_count : GetNumColors();
            for (uint32_t i = 0; i < n; ++i)
                palette[i].rgbReserved = trans[i];
            if (trans_count == 1 && palette[0].rgbReserved == 0) {
                info.transparent_index = 0;
            } else {
                info.palette_has_alpha = 1;
                for (uint32_t i = n; i < GetNumColors(); ++i)
                    palette[i].rgbReserved = 255;
            }
        }
    } else if (channels == 2) {
        SetGrayPalette();
    }
    // Only four-channel output gets an alpha plane. AlphaCreate failing returns directly, since
    // the row buffers are not yet allocated.
    if (with_alpha && !AlphaCreate()) {
        png_destroy_read_struct(&png, &pinfo, nullptr);
        SetError("Error reading PNG file");
        return false;
    }

    // calloc zeroes the buffers. Each row gets 10 bytes beyond slack.
    buffer = static_cast<uint8_t *>(calloc(buffered_rows, slack + 10));
    rows = static_cast<png_bytep *>(calloc(buffered_rows, sizeof(png_bytep)));
    if (!buffer || !rows)
        png_error(png, "out of memory");
    for (size_t i = 0; i < buffered_rows; ++i)
        rows[i] = buffer + i * (slack + 10);

    // The image stores rows bottom-up, so file row y goes to row height - 1 - y. For example, with
    // height 100, file row 0 lands in row 99.
    auto store_row = [&](png_bytep src, png_uint_32 y) {
        int32_t dest_y = (int32_t)(height - 1 - y);
        uint8_t *dest = info.pixels + (size_t)dest_y * info.row_bytes;
        // The RGBA bytes are reordered to BGR in the rows. Alpha goes to a plane of width bytes a
        // row, indexed by the same flipped row.
        if (with_alpha) {
            for (png_uint_32 x = 0; x < width; ++x) {
                dest[x * 3] = src[x * 4 + 2];
                dest[x * 3 + 1] = src[x * 4 + 1];
                dest[x * 3 + 2] = src[x * 4];
                alpha[(size_t)dest_y * width + x] = src[x * 4 + 3];
            }
        } else if (channels == 3) {
            // The copy stops at the shorter of the two row lengths. SwapRedBlue then turns the
            // library's RGB into the rows' BGR order.
            memcpy(dest, src, row_bytes < info.row_bytes ? row_bytes : info.row_bytes);
            SwapRedBlue(dest, info.row_bytes);
        } else if (channels == 2) {
            for (png_uint_32 x = 0; x < width; ++x)
                dest[x] = src[x * 2];
        } else if (out_depth == 2) {
            for (png_uint_32 x = 0; x < width; ++x) {
                int v = (src[x / 4] >> (6 - 2 * (x % 4))) & 3;
                int shift = 4 - 4 * (x % 2);
                dest[x / 2] = (uint8_t)((dest[x / 2] & ~(0x0F << shift)) | (v << shift));
            }
        } else {
            memcpy(dest, src, row_bytes < info.row_bytes ? row_bytes : info.row_bytes);
        }
    };
    // For an interlaced file, each pass refines rows[y] in place. Rows are stored only after the
    // last pass. A plain file reuses rows[0] and stores each row as it arrives.
    for (int p = 0; p < passes; ++p)
        for (png_uint_32 y = 0; y < height; ++y) {
            png_bytep row = rows[passes > 1 ? y : 0];
            png_read_row(png, row, nullptr);
            if (passes == 1)
                store_row(row, y);
        }
    if (passes > 1)
        for (png_uint_32 y = 0; y < height; ++y)
            store_row(rows[y], y);

    // The pointers are nulled so that a png_error raised by png_read_end does not free the same
    // blocks again in the setjmp branch.
    free(buffer);
    buffer = nullptr;
    free(rows);
    rows = nullptr;
    // png_read_end reads the chunks after the image data. With a null info pointer, nothing from
    // them is kept.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &pinfo, nullptr);
    return true;
}

// Writes a non-interlaced PNG. A palette image is written with its palette and any transparency; a
// 24-bit image with alpha or a transparent colour is written as 8-bit RGBA; anything else is
// written as 8-bit RGB. Nothing is written without a pixel block.
bool PngImage::Encode(ImageStream &stream)
{
    if (!stream.GetHandle() || !block)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngSilentError, PngSilentWarning);
    if (!png) {
        SetError("Failed to create PNG structure");
        return false;
    }
    png_infop pinfo = png_create_info_struct(png);
    if (!pinfo) {
        png_destroy_write_struct(&png, nullptr);
        SetError("Failed to initialize PNG info structure");
        return false;
    }
    png_colorp volatile palette_copy = nullptr;
    uint8_t *volatile row = nullptr;
    uint8_t *volatile temp_alpha = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        free(palette_copy);
        free(row);
        // On failure, a temporary alpha plane is freed and detached, and the image is returned to
        // RGB, just as on the success path.
        if (temp_alpha) {
            free(temp_alpha);
            alpha = nullptr;
            info.color_kind = COLOR_KIND_RGB;
        }
        png_destroy_write_struct(&png, &pinfo);
        SetError("Error saving PNG file");
        return false;
    }
    png_set_write_fn(png, &stream, PngWriteCallback, PngFlushCallback);

    png_uint_32 width = (png_uint_32)header.biWidth, height = (png_uint_32)header.biHeight;
    int bits = header.biBitCount;
    // A palette image keeps its depth as the PNG bit depth (1, 4 or 8). 24 bits become three
    // channels of 8.
    int channels = bits > 8 ? 3 : 1;
    int bit_depth = bits / channels;
    png_byte trans[256];
    int trans_count = 0;

    if (GetPalette()) {
        png_set_IHDR(png, pinfo, width, height, bit_depth, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // A transparent index is written as a one-entry tRNS table with alpha 0 at index 0. For
        // that reason the entry is first moved to index 0.
        if (info.transparent_index != -1) {
            trans[0] = 0;
            trans_count = 1;
            if (info.transparent_index != 0) {
                // The transparent entry moves to index 0 in the image itself.
                SwapIndex(0, (uint8_t)info.transparent_index);
                info.transparent_index = 0;
                if (info.shared_from)
                    info.shared_from->info.transparent_index = 0;
            }
        }
        // Per-entry palette alpha replaces the single-entry table: every palette entry contributes
        // its rgbReserved value.
        if (info.palette_has_alpha) {
            for (uint32_t i = 0; i < GetNumColors(); ++i)
                trans[i] = GetPaletteColor((uint8_t)i).rgbReserved;
            trans_count = (int)GetNumColors();
        }
        int n = (int)GetNumColors();
        // The copy stays allocated until after png_write_end at 429, or until the setjmp branch
        // frees it.
        palette_copy = static_cast<png_colorp>(malloc(sizeof(png_color) * (size_t)n));
        if (!palette_copy)
            png_error(png, "out of memory");
        for (int i = 0; i < n; ++i)
            GetPaletteRgb(i, &palette_copy[i].red, &palette_copy[i].green, &palette_copy[i].blue);
        png_set_PLTE(png, pinfo, palette_copy, n);
        if (trans_count)
            png_set_tRNS(png, pinfo, trans, trans_count, nullptr);
    }
    // In a 24-bit image with a transparent colour, alpha is set to 0 for each pixel whose four
    // bytes, including rgbReserved, equal the key. Without an alpha plane, a temporary one is made
    // opaque at 255 first.
    if (bits == 24 && info.transparent_index >= 0) {
        if (!alpha) {
            temp_alpha = static_cast<uint8_t *>(malloc(PlaneSize()));
            if (!temp_alpha)
                png_error(png, "out of memory");
            memset(temp_alpha, 255, PlaneSize());
            alpha = temp_alpha;
            info.color_kind = COLOR_KIND_RGBA;
        }
        RGBQUAD key = GetTransparentColor();
        for (int32_t y = 0; y < header.biHeight; ++y)
            for (int32_t x = 0; x < header.biWidth; ++x) {
                RGBQUAD c = GetPixelColor(x, y);
                if (c.rgbBlue == key.rgbBlue && c.rgbGreen == key.rgbGreen && c.rgbRed == key.rgbRed &&
                    c.rgbReserved == key.rgbReserved)
                    alpha[(size_t)y * width + x] = 0;
            }
    }
    // Rows go out from biHeight - 1 down to 0 because the image is stored bottom-up and PNG is
    // top-down. Alpha is scaled by alpha_max; for example, alpha_max 128 turns a stored 255 into
    // 128.
    if (bits == 24 && info.color_kind == COLOR_KIND_RGBA && alpha) {
        png_set_IHDR(png, pinfo, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, pinfo);
        row = static_cast<uint8_t *>(malloc((size_t)width * 4));
        if (!row)
            png_error(png, "out of memory");
        for (int32_t y = header.biHeight - 1; y >= 0; --y) {
            for (png_uint_32 x = 0; x < width; ++x) {
                RGBQUAD c = GetPixelColor((int32_t)x, y);
                row[x * 4] = c.rgbRed;
                row[x * 4 + 1] = c.rgbGreen;
                row[x * 4 + 2] = c.rgbBlue;
                row[x * 4 + 3] = (uint8_t)((info.alpha_max * (unsigned)alpha[(size_t)y * width + x]) / 255);
            }
            png_write_row(png, row);
        }
    } else {
        // A palette image already got its header at 342.
        if (!GetPalette())
            png_set_IHDR(png, pinfo, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                         PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, pinfo);
        row = static_cast<uint8_t *>(malloc(info.row_bytes));
        if (!row)
            png_error(png, "out of memory");
        // Each row is copied before writing, so the BGR-to-RGB swap leaves the image's own pixels
        // unchanged.
        for (int32_t y = header.biHeight - 1; y >= 0; --y) {
            memcpy(row, info.pixels + (size_t)y * info.row_bytes, info.row_bytes);
            if (!GetPalette())
                SwapRedBlue(row, info.row_bytes);
            png_write_row(png, row);
        }
    }
    free(row);
    row = nullptr;
    // The temporary alpha plane goes before png_write_end, and the image returns to RGB, whatever
    // that call does.
    if (temp_alpha) {
        free(temp_alpha);
        temp_alpha = nullptr;
        alpha = nullptr;
        info.color_kind = COLOR_KIND_RGB;
    }
    png_write_end(png, pinfo);
    free(palette_copy);
    palette_copy = nullptr;
    png_destroy_write_struct(&png, &pinfo);
    return true;
}
