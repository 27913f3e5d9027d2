// GIF codec with its own LZW decoder and encoder.
#include "image/gif_image.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "image/picture_budget.h"

namespace {

// Number of stream bytes ReaderByte reads ahead at a time.
const int kReaderSize = 16384;
// Slots in the encoder's open-addressed hash of (pixel, prefix code) pairs.
const int kHashSize = 5003;
// 4096 codes of 12 bits, the most LZW codes a GIF can use.
const int kMaxCodes = 4096;
// kCodeMasks[n] keeps the low n bits, for code widths up to 12. kBitMasks does the same up to 16
// bits for the encoder's bit accumulator.
const int kCodeMasks[13] = {0, 1, 3, 7, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095};
const uint32_t kBitMasks[17] = {0,     1,     3,     7,      15,     31,     63,     127,   255,
                                511,   1023,  2047,  4095,   8191,   16383,  32767,  65535};

// Writes 16 bits low byte first, as GIF stores every word.
void PutWord(ImageStream &stream, unsigned value)
{
    stream.PutC((unsigned char)(value & 0xFF));
    stream.PutC((unsigned char)((value >> 8) & 0xFF));
}

} // namespace

GifImage::GifImage() : DibImage(FORMAT_GIF)
{
    gce_flags = 0;
    gce_delay = 0;
    gce_transparent = 0;
    cursor_x = cursor_row = pixels_left = 0;
    accumulator = 0;
    bits_held = 0;
    interlaced = current_row = row_step = frame_height = pass = 0;
    // An index at the buffer's end makes the first ReaderByte call fill the buffer.
    reader_index = kReaderSize;
    reader_count = 0;
    reader_ended = false;
    code_width = clear_code = end_code = first_free = top_slot = next_slot = 0;
    block_left = bits_left = 0;
    current_byte = 0;
    sub_block_ptr = sub_block;
    data_ended = false;
    decoded_pixels = 0;
    counting = false;
    enc_width = 0;
    max_code = 0;
    free_code = 0;
    clear_flag = 0;
    init_width = 0;
    target = nullptr;
    enc_clear = enc_end = 0;
    packet_length = 0;
    comment[0] = 0;
    loop_count = 0;
    disposal_method = 0;
}

// Copies at most the buffer size less one and always terminates; null text clears the comment.
void GifImage::SetComment(const char *text)
{
    strncpy(comment, text ? text : "", sizeof comment - 1);
    comment[sizeof comment - 1] = 0;
}

// Decoding ---------------------------------------------------------------------

int GifImage::ParseExtension(ImageStream &stream)
{
    // Reads one extension after its 0x21 introducer. Graphic control (0xF9), comment (0xFE) and
    // application (0xFF) data are used, and the remaining sub-blocks are skipped. Returns 0 when
    // the input ends or a block is malformed, which makes Decode stop, and 1 otherwise.
    int label = stream.GetC();
    if (label < 0)
        return 0;
    bool ok = true;
    // Graphic control: flag bit 0 turns on the transparent index, bits 2–4 give the disposal
    // method, and the delay is a little-endian word. A length other than 4 still consumes the four
    // bytes but fails.
    if (label == 0xF9) {
        int length = stream.GetC();
        uint8_t record[4] = {0, 0, 0, 0};
        stream.Read(record, 1, 4);
        gce_flags = record[0];
        gce_delay = (uint16_t)(record[1] | (record[2] << 8));
        gce_transparent = record[3];
        ok = length == 4;
        if (ok) {
            if (gce_flags & 1)
                info.transparent_index = gce_transparent;
            info.frame_delay = gce_delay;
            disposal_method = (gce_flags >> 2) & 7;
        }
    } else if (label == 0xFE) {
        int length = stream.GetC();
        if (length < 0) {
            ok = false;
        } else {
            // Only the first sub-block becomes the comment; the rest are skipped below.
            size_t got = stream.Read(comment, 1, (size_t)length);
            comment[got] = 0;
            ok = got == (size_t)length;
        }
    } else if (label == 0xFF) {
        // Only the looping block is read; the others (gamma, XMP, ICC and
        // the like) are skipped like any extension the decoder does not use.
        uint8_t id[255];
        int length = ReadSubBlock(stream, id);
        // A zero length means the terminator has already been consumed, so the extension is done.
        if (length <= 0)
            return length == 0 ? 1 : 0;
        if (length == 11 && (memcmp(id, "NETSCAPE2.0", 11) == 0 || memcmp(id, "ANIMEXTS1.0", 11) == 0)) {
            uint8_t loop[255];
            length = ReadSubBlock(stream, loop);
            if (length <= 0)
                return length == 0 ? 1 : 0;
            // The loop sub-block holds an identifier byte, then a little-endian count: bytes 1, 0,
            // 2 give loop_count 512.
            if (length == 3)
                loop_count = loop[1] + 256 * loop[2];
        }
    }
    if (!ok)
        return 0;
    // Skips sub-blocks until the zero-length terminator or the end of input.
    for (;;) {
        int length = stream.GetC();
        if (length <= 0)
            break;
        stream.Seek(length, SEEK_CUR);
    }
    return 1;
}

// Reads one length-prefixed sub-block into bytes, which needs room for 255. Returns its length, 0
// for a terminator, a negative value at end of input, or -1 on a short read.
int GifImage::ReadSubBlock(ImageStream &stream, uint8_t *bytes)
{
    int length = stream.GetC();
    if (length <= 0)
        return length;
    return stream.Read(bytes, 1, (size_t)length) == (size_t)length ? length : -1;
}

// Reads the 9-byte image descriptor: left, top, width and height as little-endian words, then a
// flag byte. With flag 0x80, a local table of 2^(n+1) colours replaces colors and color_count;
// otherwise the caller's values stand.
bool GifImage::ReadDescriptor(ImageStream &stream, uint8_t *descriptor, uint8_t *colors, int *color_count)
{
    if (stream.Read(descriptor, 1, 9) != 9)
        return false;
    if (descriptor[8] & 0x80) {
        *color_count = 1 << ((descriptor[8] & 7) + 1);
        stream.Read(colors, 3, (size_t)*color_count);
    }
    return true;
}

// Serves bytes from a read-ahead buffer refilled kReaderSize bytes at a time. After a short read,
// a 0xFF is stored just past the data and returned once at that position. Only reads beyond it
// give -1 and set data_ended.
int GifImage::ReaderByte(ImageStream &stream)
{
    if (reader_index >= kReaderSize) {
        size_t got = stream.Read(reader_buffer, 1, kReaderSize);
        reader_count = (int32_t)got;
        if (got < (size_t)kReaderSize) {
            reader_buffer[got] = 0xFF;
            reader_ended = true;
        }
        reader_index = 0;
    }
    // Past the data of a stream that ended: no stale buffer bytes.
    if (reader_ended && reader_index > reader_count) {
        data_ended = true;
        return -1;
    }
    return reader_buffer[reader_index++];
}

// Returns the next code_width-bit code, taking bits from the least significant end of each data
// byte first. current_byte keeps bits_left unread bits at its top. With width 3 and byte 0xB5, the
// first call gives 5 and the second gives 6. When the data runs out it returns end_code, which
// stops the decoder.
int GifImage::GetCode(ImageStream &stream)
{
    // Loads the next data byte, reading a new length-prefixed sub-block when the current one is
    // used up.
    auto next_byte = [&]() -> bool {
        if (block_left <= 0) {
            if (data_ended)
                return false;
            sub_block_ptr = sub_block;
            int length = ReaderByte(stream);
            if (length < 0)
                return false;
            // A zero-length sub-block ends the data.
            if (length == 0) {
                block_left = -1;
                return false;
            }
            // A stream that ends inside the sub-block leaves the bytes it had.
            int got = 0;
            while (got < length) {
                int b = ReaderByte(stream);
                if (b < 0)
                    break;
                sub_block[got++] = (uint8_t)b;
            }
            if (got == 0)
                return false;
            // block_left counts the bytes of the sub-block not yet taken.
            block_left = (int16_t)got;
        }
        current_byte = *sub_block_ptr++;
        --block_left;
        return true;
    };
    if (bits_left == 0) {
        if (!next_byte())
            return end_code;
        bits_left = 8;
    }
    uint32_t code = (uint32_t)current_byte >> (8 - bits_left);
    // Wider codes span bytes: each new byte goes above the bits already held.
    while (code_width > bits_left) {
        if (!next_byte())
            return end_code;
        code |= (uint32_t)current_byte << bits_left;
        bits_left += 8;
    }
    bits_left -= code_width;
    return (int)(code & (uint32_t)kCodeMasks[code_width]);
}

// Stores one decoded line of one-byte indices as the next image row and advances the row
// placement. Returns -1 once no row is left, which stops DecodeData, and 0 otherwise.
int GifImage::PlaceLine(const uint8_t *source, int32_t length)
{
    // Counting frames keeps no rows: the line only moves the placement on.
    if (counting) {
        if (current_row >= frame_height)
            return -1;
        NextRow();
        return 0;
    }
    uint8_t *line = const_cast<uint8_t *>(source);
    int bits = header.biBitCount;
    int32_t packed = length;
    if (bits == 1 || bits == 4) {
        // 1- and 4-bit images pack the line in place, first pixel in the high bits: 4-bit indices
        // 3 and 10 become 0x3A. Each packed byte lands at or before the bytes it was made from, so
        // none is overwritten before it is used.
        int per_byte = 8 / bits;
        for (int32_t x = 0; x < length; x += per_byte) {
            uint8_t value = 0;
            for (int k = 0; k < per_byte; ++k) {
                uint8_t v = x + k < length ? line[x + k] : 0;
                value |= bits == 1 ? (uint8_t)((v & 1) << (7 - k)) : (uint8_t)((v & 15) << (4 - 4 * k));
            }
            line[x / per_byte] = value;
        }
        // The packed length rounds up: 5 pixels at 4 bits take (20 + 7) / 8 = 3 bytes.
        packed = (length * bits + 7) / 8;
    }
    size_t copy = (size_t)packed < info.row_bytes ? (size_t)packed : info.row_bytes;
    if (interlaced) {
        // Lines beyond the last pass have no row to go to.
        if (pass > 3 || current_row >= frame_height)
            return -1;
        // GIF rows run top-down and DIB rows bottom-up, so GIF row 0 goes to the last stored row.
        int32_t dest = frame_height - current_row - 1;
        memcpy(info.pixels + (size_t)dest * info.row_bytes, line, copy);
        NextRow();
        return 0;
    }
    if (current_row >= frame_height)
        return -1;
    int32_t dest = frame_height - current_row - 1;
    memcpy(info.pixels + (size_t)dest * info.row_bytes, line, copy);
    NextRow();
    return 0;
}

// Moves to the next GIF row. Interlaced frames go through four passes: every 8th row from 0, every
// 8th from 4, every 4th from 2, and every 2nd from 1. Passes with no row in a short frame are
// skipped. For height 5 the order is 0, 4, 2, 1, 3, after which pass is 4 and current_row stays at
// or past the height.
void GifImage::NextRow()
{
    if (!interlaced) {
        ++current_row;
        return;
    }
    current_row += row_step;
    while (current_row >= frame_height && pass <= 3) {
        ++pass;
        if (pass == 1) {
            current_row = 4;
            row_step = 8;
        } else if (pass == 2) {
            current_row = 2;
            row_step = 4;
        } else if (pass == 3) {
            current_row = 1;
            row_step = 2;
        }
    }
}

// Decodes one frame's LZW data, from the minimum code size byte onward, and sends each line_width
// indices to PlaceLine. Returns 0 on a normal end, -1 when rows run out or a code chain is too
// long, -10 for a bad width or a failed allocation, and -20 for a minimum code size outside 2 to
// 9, which callers treat as fatal. decoded_pixels counts the indices made.
int GifImage::DecodeData(ImageStream &stream, int32_t line_width)
{
    int m = stream.GetC();
    if (m < 2 || m > 9)
        return -20;
    // With m = 8: clear is 256, end is 257, the first new entry is 258, and codes start 9 bits
    // wide, widening when slot 512 is reached.
    code_width = (int16_t)(m + 1);
    top_slot = (int16_t)(1 << (m + 1));
    clear_code = (int16_t)(1 << m);
    end_code = (int16_t)(clear_code + 1);
    first_free = next_slot = (int16_t)(clear_code + 2);
    block_left = 0;
    bits_left = 0;
    data_ended = false;
    memset(stack, 0, sizeof stack);
    memset(suffix, 0, sizeof suffix);
    memset(prefix, 0, sizeof prefix);
    // Each frame's data starts a fresh read-ahead from the stream's current position.
    reader_index = kReaderSize;
    reader_count = 0;
    reader_ended = false;

    if (line_width <= 0)
        return -10;
    std::unique_ptr<uint8_t[]> line(new (std::nothrow) uint8_t[(size_t)line_width + 1]);
    if (!line)
        return -10;
    int32_t filled = 0;
    int result = 0;
    int sp = 0;
    int old_code = 0, first_char = 0;
    int bad_codes = 0;
    decoded_pixels = 0;
    // Adds one index to the line and hands the line on when it is full.
    auto emit = [&](int value) -> int {
        line[filled++] = (uint8_t)value;
        ++decoded_pixels;
        if (filled == line_width) {
            int placed = PlaceLine(line.get(), filled);
            filled = 0;
            if (placed < 0)
                return placed;
        }
        return 0;
    };
    int c;
    while ((c = GetCode(stream)) != end_code) {
        if (c < 0)
            break;
        // A clear code restarts the table at its first free slot and width. Runs of clears are
        // skipped, and the next code is emitted as a literal (0 if it is out of range).
        if (c == clear_code) {
            code_width = (int16_t)(m + 1);
            next_slot = first_free;
            top_slot = (int16_t)(1 << (m + 1));
            while ((c = GetCode(stream)) == clear_code) {
            }
            if (c == end_code || c < 0)
                break;
            if (c >= next_slot)
                c = 0;
            old_code = first_char = c;
            result = emit(c);
            if (result < 0)
                break;
            continue;
        }
        int code = c;
        // A code not yet in the table stands for the previous string plus that string's first
        // character. That character is pushed first and the previous code decoded. Codes beyond
        // the next slot are handled the same way.
        if (code >= next_slot) {
            if (code > next_slot)
                ++bad_codes;
            stack[sp++] = (uint8_t)first_char;
            code = old_code;
        }
        // A chain longer than the table is a loop of bad codes.
        while (code >= first_free && sp < (int)sizeof stack) {
            // Suffixes come off the chain last character first, so the stack holds the string
            // reversed.
            stack[sp++] = suffix[code];
            code = prefix[code];
        }
        if (sp >= (int)sizeof stack) {
            result = -1;
            break;
        }
        stack[sp++] = (uint8_t)code;
        // The new entry is the previous string plus the first character of this one. Once the
        // 12-bit table is full, no entry is added until a clear.
        if (next_slot < top_slot) {
            first_char = code;
            suffix[next_slot] = (uint8_t)code;
            prefix[next_slot] = (uint16_t)old_code;
            ++next_slot;
            old_code = c;
        }
        // Reaching top_slot doubles it and widens codes by one bit, up to 12.
        if (next_slot >= top_slot && code_width < 12) {
            top_slot = (int16_t)(top_slot << 1);
            ++code_width;
        }
        // Popping the stack emits the string in order.
        while (sp > 0) {
            result = emit(stack[--sp]);
            if (result < 0)
                break;
        }
        if (result < 0)
            break;
    }
    sp = 0;
    // A last partial line is placed when decoding ended without error.
    if (result == 0 && filled > 0)
        PlaceLine(line.get(), filled);
    (void)bad_codes;
    return result;
}

// Skips one frame's image data: the minimum code size byte, then sub-blocks up to the terminator.
void GifImage::SkipData(ImageStream &stream)
{
    stream.GetC();
    for (;;) {
        int length = stream.GetC();
        if (length <= 0)
            break;
        stream.Seek(length, SEEK_CUR);
    }
}

namespace {

// Reads the palette index of pixel x from a packed row of 8, 4 or 1 bits per pixel, high bits
// first; any other bit count is read as 1. At 4 bits, x = 5 is the low nibble of byte 2.
uint8_t IndexAt(const uint8_t *row, int bits, int32_t x)
{
    switch (bits) {
    case 8: return row[x];
    case 4: return (uint8_t)((row[x >> 1] >> (4 - 4 * (x & 1))) & 0x0F);
    default: return (uint8_t)((row[x >> 3] >> (7 - (x & 7))) & 1);
    }
}

// Writes index x into a packed row without touching neighbouring pixels; the value is cut to the
// pixel's bit width.
void PutIndex(uint8_t *row, int bits, int32_t x, uint8_t value)
{
    if (bits == 8) {
        row[x] = value;
    } else if (bits == 4) {
        int shift = 4 - 4 * (x & 1);
        row[x >> 1] = (uint8_t)((row[x >> 1] & ~(0x0F << shift)) | ((value & 0x0F) << shift));
    } else {
        uint8_t mask = (uint8_t)(0x80 >> (x & 7));
        row[x >> 3] = (uint8_t)((value & 1) ? row[x >> 3] | mask : row[x >> 3] & ~mask);
    }
}

// The pixels one decode may make and draw: as many as the largest picture
// the game holds has, and two more for each pixel the frames' data gives
// (an honest frame's data gives all its pixels, each made once and drawn
// once onto the kept picture). Frames that declare far more pixels than
// their data holds, drawn onto a large kept picture, use it up.
const uint64_t kFirstWork = kPictureBudget / (kShownBytesPerPixel + 4);

} // namespace

// Draws this decoded frame onto kept at left, top, skipping transparent indices. The clipped frame
// area is charged to budget, and false is returned when it does not fit. Indices are remapped to
// kept's palette when every shown colour has an exact match there. Otherwise kept becomes 24-bit
// if the budget covers its whole area, or unmatched colours take their nearest entry.
bool GifImage::ComposeOnto(DibImage &kept, int32_t left, int32_t top, uint64_t &budget) const
{
    int32_t kept_transparent = kept.info.transparent_index;
    int32_t kw = kept.GetWidth(), kh = kept.GetHeight();
    int32_t fw = GetWidth(), fh = GetHeight();
    // Only the frame's rectangle changes; rows here count from the top.
    int32_t x0 = left > 0 ? left : 0, y0 = top > 0 ? top : 0;
    int32_t x1 = left + fw < kw ? left + fw : kw, y1 = top + fh < kh ? top + fh : kh;
    // A frame wholly outside kept changes nothing.
    if (x0 >= x1 || y0 >= y1)
        return true;
    uint64_t area = (uint64_t)(x1 - x0) * (uint64_t)(y1 - y0);
    if (area > budget)
        return false;
    budget -= area;
    int32_t transparent = info.transparent_index;
    const int frame_bits = GetBpp();
    // Maps a top-down kept row to this frame's bottom-up storage: with fh = 10 and top = 5, y = 5
    // is stored row 9.
    auto frame_row = [&](int32_t y) { return info.pixels + (size_t)(fh - 1 - (y - top)) * info.row_bytes; };
    auto opaque = [&](uint8_t index) { return transparent == -1 || index != (uint8_t)transparent; };

    // Each colour the frame shows goes to the kept palette's entry of that
    // colour (its own index first); the transparent entry never takes one.
    int16_t map[256];
    // -2 marks an index not yet looked up, and -1 one with no exact match.
    for (int16_t &m : map)
        m = -2;
    bool fits = kept.GetBpp() <= 8;
    uint32_t kept_colors = kept.GetNumColors();
    for (int32_t y = y0; y < y1 && fits; ++y) {
        const uint8_t *src = frame_row(y);
        for (int32_t x = x0; x < x1 && fits; ++x) {
            uint8_t index = IndexAt(src, frame_bits, x - left);
            if (!opaque(index) || map[index] != -2)
                continue;
            RGBQUAD c = GetPaletteColor(index);
            auto same = [&](uint32_t j) {
                RGBQUAD k = kept.GetPaletteColor((uint8_t)j);
                return (int32_t)j != kept_transparent && k.rgbRed == c.rgbRed && k.rgbGreen == c.rgbGreen &&
                       k.rgbBlue == c.rgbBlue;
            };
            map[index] = -1;
            // The same index is tried first, so identical palettes keep their indices.
            if (index < kept_colors && same(index))
                map[index] = index;
            for (uint32_t j = 0; j < kept_colors && map[index] < 0; ++j)
                if (same(j))
                    map[index] = (int16_t)j;
            // One unmatched colour ends the search. A kept picture above 8 bits skips the search
            // entirely, leaving fits false.
            fits = map[index] >= 0;
        }
    }
    if (!fits && kept.GetBpp() <= 8) {
        // The conversion is charged as the whole kept area.
        uint64_t whole = (uint64_t)kw * (uint64_t)kh;
        if (whole <= budget && ToTrueColor(kept, kept_transparent)) {
            budget -= whole;
        } else {
            // Kept in its palette: each colour the frame lacks there takes
            // its nearest entry.
            for (int i = 0; i < 256; ++i)
                if (map[i] < 0)
                    map[i] = kept.GetNearestIndex(GetPaletteColor((uint8_t)i));
            fits = true;
        }
    }

    const int kept_bits = kept.GetBpp();
    for (int32_t y = y0; y < y1; ++y) {
        const uint8_t *src = frame_row(y);
        int32_t row = kh - 1 - y;
        uint8_t *dest = kept.info.pixels + (size_t)row * kept.info.row_bytes;
        // The alpha plane has one byte per pixel, with rows in the same bottom-up order.
        uint8_t *dest_alpha = kept.alpha ? kept.alpha + (size_t)row * (size_t)kw : nullptr;
        for (int32_t x = x0; x < x1; ++x) {
            uint8_t index = IndexAt(src, frame_bits, x - left);
            if (!opaque(index))
                continue;
            if (fits) {
                PutIndex(dest, kept_bits, x, (uint8_t)map[index]);
                continue;
            }
            // True-colour path: the frame's colour is written as blue, green, red and marked fully
            // opaque.
            RGBQUAD c = GetPaletteColor(index);
            dest[x * 3] = c.rgbBlue;
            dest[x * 3 + 1] = c.rgbGreen;
            dest[x * 3 + 2] = c.rgbRed;
            if (dest_alpha)
                dest_alpha[x] = 255;
        }
    }
    return true;
}

// Replaces kept with a 24-bit copy of the same size, keeping its other info fields. Returns false
// when such a picture does not fit or cannot be made. With a transparent index, alpha is 0 for
// that index and 255 elsewhere.
bool GifImage::ToTrueColor(DibImage &kept, int32_t kept_transparent)
{
    int32_t w = kept.GetWidth(), h = kept.GetHeight();
    if (!PictureFits(w, h, 32))
        return false;
    DibImage wide(w, h, 24, kept.info.format);
    if (!wide.IsValid())
        return false;
    // keep carries kept's info with the new picture's rows, row size and colour kind. It is put on
    // wide just before kept takes wide over.
    ImageInfo keep = kept.info;
    keep.row_bytes = wide.info.row_bytes;
    keep.pixels = wide.info.pixels;
    keep.color_kind = wide.info.color_kind;
    keep.palette_has_alpha = 0;
    // The kept picture's transparent pixels stay see-through in an alpha plane.
    if (kept_transparent != -1 && wide.AlphaCreate()) {
        keep.color_kind = wide.info.color_kind;
        keep.transparent_index = -1;
    }
    // All 256 entries are read, so any stored index has a colour.
    RGBQUAD palette[256];
    for (int i = 0; i < 256; ++i)
        palette[i] = kept.GetPaletteColor((uint8_t)i);
    const int bits = kept.GetBpp();
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t *src = kept.info.pixels + (size_t)y * kept.info.row_bytes;
        uint8_t *dest = wide.info.pixels + (size_t)y * wide.info.row_bytes;
        uint8_t *dest_alpha = wide.alpha ? wide.alpha + (size_t)y * (size_t)w : nullptr;
        for (int32_t x = 0; x < w; ++x) {
            uint8_t index = IndexAt(src, bits, x);
            dest[x * 3] = palette[index].rgbBlue;
            dest[x * 3 + 1] = palette[index].rgbGreen;
            dest[x * 3 + 2] = palette[index].rgbRed;
            if (dest_alpha)
                dest_alpha[x] = index == (uint8_t)kept_transparent ? 0 : 255;
        }
    }
    wide.info = keep;
    kept.TakeOver(wide);
    return true;
}

// Reads a GIF in two passes. The first decodes every frame without keeping rows, to count frames,
// then seeks back. The second decodes frames in order up to frame_to_read; when the last graphic
// control read gives disposal value 1, the picture so far is kept and the new frame is composed
// onto it. Returns false for a bad header, an out-of-range frame_to_read, an exhausted budget or a
// failed allocation.
bool GifImage::Decode(ImageStream &stream)
{
    if (!stream.GetHandle())
        return false;
    uint8_t screen[13];
    // 13 bytes: signature and version, screen width and height, flags, background index and
    // aspect. Only the first four bytes are checked.
    if (stream.Read(screen, 1, 13) != 13 || memcmp(screen, "GIF8", 4) != 0)
        return false;
    uint8_t global_colors[256 * 3];
    memset(global_colors, 0, sizeof global_colors);
    int global_count = 0;
    if (screen[10] & 0x80) {
        // Flag 0x80 means a global table of 2^(n+1) colours: n = 7 gives 256.
        global_count = 1 << ((screen[10] & 7) + 1);
        stream.Read(global_colors, 3, (size_t)global_count);
    }

    auto start_frame = [&](const uint8_t *descriptor, int32_t height) {
        interlaced = (descriptor[8] & 0x40) ? 1 : 0;
        current_row = 0;
        row_step = interlaced ? 8 : 1;
        frame_height = height;
        pass = 0;
    };
    // Bits per pixel for a colour count: up to 2 colours gives 1 bit, up to 16 gives 4, and more
    // gives 8. No table at all (count 0) gives 1.
    auto bits_for = [](int count) { return count <= 2 ? 1 : count <= 16 ? 4 : 8; };

    // Count the frames, decoding the data of each one without keeping its
    // rows.
    long begin = stream.Tell();
    int frames = 0;
    counting = true;
    for (;;) {
        // 0x21 starts an extension, 0x2C an image, and 0x3B ends the file.
        int b = stream.GetC();
        if (b < 0 || b == 0x3B)
            break;
        if (b == 0x21) {
            ParseExtension(stream);
        } else if (b == 0x2C) {
            ++frames;
            uint8_t descriptor[9];
            uint8_t colors[256 * 3];
            int count = global_count;
            if (!ReadDescriptor(stream, descriptor, colors, &count))
                break;
            int32_t w = descriptor[4] | (descriptor[5] << 8), h = descriptor[6] | (descriptor[7] << 8);
            // Zero-size frames are counted, but their data is only skipped.
            if (w == 0 || h == 0) {
                SkipData(stream);
                continue;
            }
            start_frame(descriptor, h);
            if (DecodeData(stream, w) == -20)
                break;
            // Gives back the read-ahead bytes not consumed, then steps one byte further: with
            // reader_count 500 and reader_index 120, the seek is -379.
            stream.Seek(reader_index - reader_count + 1, SEEK_CUR);
        }
    }
    counting = false;
    // begin lies just after the global table, where the second pass starts.
    stream.Seek(begin, SEEK_SET);
    info.frame_count = frames;
    if (info.frame_to_read < 0 || info.frame_to_read >= frames)
        return false;

    int image_number = 0;
    int32_t first_transparent = info.transparent_index;
    // work is this decode's pixel budget; each frame's area is taken from it, and twice the pixels
    // its data gave are added back after decoding.
    uint64_t work = kFirstWork;
    for (;;) {
        int b = stream.GetC();
        if (b < 0)
            return true;
        int go_on = 1;
        if (b == 0x21) {
            go_on = ParseExtension(stream);
        } else if (b == 0x3B) {
            return true;
        } else if (b == 0x2C) {
            uint8_t descriptor[9];
            uint8_t colors[256 * 3];
            memcpy(colors, global_colors, sizeof colors);
            int count = global_count;
            if (!ReadDescriptor(stream, descriptor, colors, &count))
                return true;
            int32_t left = descriptor[0] | (descriptor[1] << 8), top = descriptor[2] | (descriptor[3] << 8);
            int32_t w = descriptor[4] | (descriptor[5] << 8), h = descriptor[6] | (descriptor[7] << 8);

            // Composition may make any frame a 24-bit picture with an alpha
            // plane: each must fit the budget as one.
            if (!PictureFits(w, h, 32) || (uint64_t)w * (uint64_t)h > work)
                return false;
            work -= (uint64_t)w * (uint64_t)h;
            std::unique_ptr<DibImage> composite;
            // Frames after the first whose disposal value is 1 build on the picture so far.
            if (image_number > 0 && (gce_flags & 0x1C) == 4 && block) {
                // The kept picture moves aside whole rather than as a copy;
                // this image keeps its bookkeeping for the next frame.
                ImageInfo kept_info = info;
                composite.reset(new DibImage(FORMAT_GIF));
                composite->TakeOver(*this);
                // info is restored from the copy, but its pixels now belong to the composite.
                info = kept_info;
                info.pixels = nullptr;
            }
            // The first frame's transparent index is later given to paletted composites.
            if (image_number == 0)
                first_transparent = info.transparent_index;
            if (!Create(w, h, bits_for(count), FORMAT_GIF))
                return false;
            info.frame_offset_x = left;
            info.frame_offset_y = top;
            // colors starts as the global table, so a frame without its own table uses it.
            if ((descriptor[8] & 0x80) || global_count) {
                uint8_t reds[256], greens[256], blues[256];
                bool white = false;
                for (int i = 0; i < count; ++i) {
                    reds[i] = colors[i * 3];
                    greens[i] = colors[i * 3 + 1];
                    blues[i] = colors[i * 3 + 2];
                    if (reds[i] == 255 && greens[i] == 255 && blues[i] == 255)
                        white = true;
                }
                // With a transparent index the palette always has 256 entries. Unused entries are
                // white, and if no white exists, entry 255 is made white.
                bool transparent = info.transparent_index != -1;
                if (transparent && count < 256) {
                    for (int i = count; i < 256; ++i)
                        reds[i] = greens[i] = blues[i] = 255;
                    white = true;
                }
                if (transparent && !white)
                    reds[255] = greens[255] = blues[255] = 255;
                SetPalette(transparent ? 256 : (uint32_t)count, reds, greens, blues);
            }
            start_frame(descriptor, h);
            if (DecodeData(stream, w) == -20)
                return false;
            stream.Seek(reader_index - reader_count + 1, SEEK_CUR);
            work += 2 * decoded_pixels;

            if (composite) {
                // A composite turned 24-bit keeps its see-through pixels in
                // the alpha plane: an index there would hide a colour.
                composite->info.transparent_index = composite->GetBpp() <= 8 ? first_transparent : -1;
                if (!ComposeOnto(*composite, left, top, work))
                    return false;
                // This image then takes over the composite, so the result is the whole picture so
                // far.
                TakeOver(*composite);
            }
            // Decoding stops once the wanted frame is done.
            if (image_number == info.frame_to_read)
                return true;
            ++image_number;
        }
        if (!go_on)
            return true;
    }
}

// Encoding ---------------------------------------------------------------------

void GifImage::WriteHeader(ImageStream &stream)
{
    // Writes the signature, the screen size (the image size) and a global table of biClrUsed
    // colours in red, green, blue order.
    int bits = header.biBitCount;
    stream.Write("GIF89a", 1, 6);
    PutWord(stream, (unsigned)header.biWidth);
    PutWord(stream, (unsigned)header.biHeight);
    // Packed screen flags: 0x80 for a global table, colour resolution from (bits + 7) * 32, and
    // table size bits - 1. For 8 bits, ((480 | 7 | 128) & 255) = 0xE7; for 1 bit, the byte is
    // 0x80.
    stream.PutC((unsigned char)((((bits + 7) * 32) | (bits - 1) | 128) & 255));
    // Background colour index 0 and no aspect ratio.
    stream.PutC(0);
    stream.PutC(0);
    for (uint32_t i = 0; i < header.biClrUsed; ++i) {
        RGBQUAD c = GetPaletteColor((uint8_t)i);
        stream.PutC(c.rgbRed);
        stream.PutC(c.rgbGreen);
        stream.PutC(c.rgbBlue);
    }
}

void GifImage::WriteGraphicControl(ImageStream &stream)
{
    // Rebuilds the flags from disposal_method and the transparent index. Without a transparent
    // index, the index byte is -1 cast to 255 and the flag bit is clear. The delay is cut to 16
    // bits.
    gce_flags = (uint8_t)((disposal_method & 7) << 2);
    if (info.transparent_index != -1)
        gce_flags |= 1;
    gce_delay = (uint16_t)info.frame_delay;
    gce_transparent = (uint8_t)info.transparent_index;
    stream.PutC(0x21);
    stream.PutC(0xF9);
    stream.PutC(4);
    stream.PutC(gce_flags);
    PutWord(stream, gce_delay);
    stream.PutC(gce_transparent);
    // Block terminator.
    stream.PutC(0);
}

void GifImage::WriteImage(ImageStream &stream)
{
    stream.PutC(0x2C);
    PutWord(stream, (unsigned)info.frame_offset_x);
    PutWord(stream, (unsigned)info.frame_offset_y);
    PutWord(stream, (unsigned)header.biWidth);
    PutWord(stream, (unsigned)header.biHeight);
    // No local table and not interlaced.
    stream.PutC(0);
    // GIF's minimum code size is at least 2, so 1-bit images use 2; codes start one bit wider than
    // this size.
    int code_size = header.biBitCount == 1 ? 2 : header.biBitCount;
    stream.PutC((unsigned char)code_size);
    Compress(code_size + 1, stream);
    // Terminator after the image data sub-blocks.
    stream.PutC(0);
}

// Writes the comment as one sub-block cut to 255 bytes; an empty comment writes nothing.
void GifImage::WriteComment(ImageStream &stream)
{
    size_t length = strlen(comment);
    if (length == 0)
        return;
    if (length > 255)
        length = 255;
    stream.PutC(0x21);
    stream.PutC(0xFE);
    stream.PutC((unsigned char)length);
    stream.Write(comment, 1, length);
    stream.PutC(0);
}

// Writes this image as a single-frame GIF: header with global palette, graphic control, image,
// comment and trailer. Only images of 8 bits or fewer that have pixels are written.
bool GifImage::Encode(ImageStream &stream)
{
    if (!stream.GetHandle()) {
        SetError("Can't open GIF for writing");
        return false;
    }
    if (header.biBitCount > 8) {
        SetError("GIF Images must be 8 bit or less");
        return false;
    }
    if (!block)
        return false;
    WriteHeader(stream);
    WriteGraphicControl(stream);
    WriteImage(stream);
    WriteComment(stream);
    stream.PutC(0x3B);
    return true;
}

// Writes several images as one animated GIF. The first image supplies the screen size and global
// palette, and later frames carry no local table, so their indices are read against that palette.
// Each frame's delay, offset and transparency come from its own image. Disposal, loop count and
// comment come from this object.
bool GifImage::EncodeMulti(ImageStream &stream, DibImage **images, int count)
{
    if (!stream.GetHandle()) {
        SetError("invalid file pointer");
        return false;
    }
    if (!images || count <= 0 || !images[0]) {
        SetError("multipage GIF, no images!");
        return false;
    }
    // Each frame goes through a fresh GifImage sharing that image, so encoder state starts anew
    // for every frame.
    std::unique_ptr<GifImage> work(new GifImage);
    work->ShareFrom(images[0]);
    work->WriteHeader(stream);
    work->loop_count = loop_count;
    // Looping application extension: NETSCAPE2.0, then a 3-byte sub-block holding 1 and the
    // little-endian loop count.
    stream.PutC(0x21);
    stream.PutC(0xFF);
    stream.PutC(11);
    stream.Write("NETSCAPE2.0", 1, 11);
    stream.PutC(3);
    stream.PutC(1);
    PutWord(stream, (unsigned)work->loop_count);
    stream.PutC(0);
    work->disposal_method = disposal_method;
    work->WriteGraphicControl(stream);
    work->WriteImage(stream);
    for (int i = 1; i < count; ++i) {
        if (!images[i]) {
            SetError("Bad image pointer");
            return false;
        }
        work.reset(new GifImage);
        work->ShareFrom(images[i]);
        work->disposal_method = disposal_method;
        work->WriteGraphicControl(stream);
        work->WriteImage(stream);
    }
    WriteComment(stream);
    stream.PutC(0x3B);
    return true;
}

// LZW encoder --------------------------------------------------------------------

int GifImage::NextPixel()
{
    // Returns the next index in GIF order, or -1 when all have been read. Rows go from biHeight -
    // 1 down to 0, the reverse of bottom-up storage, so the top row comes first.
    if (pixels_left <= 0)
        return -1;
    int value = GetPixelIndex(cursor_x, cursor_row);
    if (++cursor_x == header.biWidth) {
        cursor_x = 0;
        --cursor_row;
    }
    --pixels_left;
    return value;
}

void GifImage::ClearHash()
{
    // -1 marks a free slot.
    for (int i = 0; i < kHashSize; ++i)
        hash_table[i] = -1;
}

// Collects output bytes into sub-blocks of at most 254 bytes.
void GifImage::CharOut(uint8_t byte)
{
    packet[packet_length++] = byte;
    if (packet_length >= 254)
        FlushPacket();
}

// Writes the pending bytes as one length-prefixed sub-block.
void GifImage::FlushPacket()
{
    if (packet_length > 0) {
        target->PutC((unsigned char)packet_length);
        target->Write(packet, 1, (size_t)packet_length);
        packet_length = 0;
    }
}

// Appends a code of the current width above the bits held and writes out each whole byte, low bits
// first. The width changes only after the code is written. When free_code passes max_code, the
// width grows by one and stops at 12, where max_code is 4096 and cannot be passed; a pending clear
// resets it. The end code flushes the last partial byte, the packet and the stream.
void GifImage::Output(int code)
{
    // Bits above bits_held are dropped before the new code goes there.
    if (bits_held > 0)
        accumulator = (accumulator & kBitMasks[bits_held]) | ((uint32_t)code << bits_held);
    else
        accumulator = (uint32_t)code;
    bits_held += enc_width;
    while (bits_held >= 8) {
        CharOut((uint8_t)(accumulator & 0xFF));
        accumulator >>= 8;
        bits_held -= 8;
    }
    if (free_code > max_code || clear_flag) {
        if (clear_flag) {
            enc_width = init_width;
            max_code = (int16_t)((1 << enc_width) - 1);
            clear_flag = 0;
        } else {
            ++enc_width;
            max_code = (int16_t)(enc_width == 12 ? kMaxCodes : (1 << enc_width) - 1);
        }
    }
    if (code == enc_end) {
        while (bits_held > 0) {
            CharOut((uint8_t)(accumulator & 0xFF));
            accumulator >>= 8;
            bits_held -= 8;
        }
        bits_held = 0;
        FlushPacket();
        target->Flush();
        if (target->Error())
            SetError("Write Error in GIF file");
    }
}

// LZW-encodes all pixels, with codes starting init_bits wide. Strings are found through a hash of
// (pixel, prefix code) pairs. When 4096 codes are in use, the table is cleared and a clear code is
// sent.
void GifImage::Compress(int init_bits, ImageStream &stream)
{
    target = &stream;
    init_width = init_bits;
    enc_width = init_bits;
    max_code = (int16_t)((1 << enc_width) - 1);
    // init_bits 9 gives clear 256, end 257, and 258 as the first new code.
    enc_clear = 1 << (init_bits - 1);
    enc_end = enc_clear + 1;
    free_code = (int16_t)(enc_clear + 2);
    clear_flag = 0;
    accumulator = 0;
    bits_held = 0;
    packet_length = 0;
    cursor_x = 0;
    cursor_row = header.biHeight - 1;
    pixels_left = header.biWidth * header.biHeight;

    // f goes 5003, 10006, 20012, 40024, so shift is 8 - 4 = 4, and (c << 4) ^ ent then stays below
    // 4096, inside the table.
    int shift = 0;
    for (long f = kHashSize; f < 65536; f *= 2)
        ++shift;
    shift = 8 - shift;
    ClearHash();
    Output(enc_clear);

    int ent = NextPixel();
    int c;
    while ((c = NextPixel()) != -1) {
        // key packs the pair uniquely: the pixel sits above 12 bits of prefix code.
        int32_t key = (c << 12) + ent;
        int i = (c << shift) ^ ent;
        if (hash_table[i] == key) {
            ent = code_table[i];
            continue;
        }
        bool found = false;
        if (hash_table[i] >= 0) {
            // Collisions probe backwards by kHashSize - i, wrapping, until a match or a free slot.
            int step = i == 0 ? 1 : kHashSize - i;
            do {
                i -= step;
                if (i < 0)
                    i += kHashSize;
                if (hash_table[i] == key) {
                    ent = code_table[i];
                    found = true;
                    break;
                }
            } while (hash_table[i] > 0);
        }
        if (found)
            continue;
        // No longer match: the prefix's code is sent and the pixel starts a new string. The pair
        // takes the slot where probing stopped.
        Output(ent);
        ent = c;
        if (free_code < kMaxCodes) {
            code_table[i] = (uint16_t)free_code++;
            hash_table[i] = key;
        } else {
            // Table full: it is cleared and restarted. clear_flag makes this Output of the clear
            // code reset the width after writing it.
            ClearHash();
            free_code = (int16_t)(enc_clear + 2);
            clear_flag = 1;
            Output(enc_clear);
        }
    }
    // The last string and the end code finish the data.
    Output(ent);
    Output(enc_end);
}
