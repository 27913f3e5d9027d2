// The GIF codec of the image layer (format code FORMAT_GIF): one frame of a
// file read with its own LZW decoder, one-frame and animated files written
// with its own LZW encoder.
#pragma once

#include <cstdint>

#include "image/dib_image.h"
#include "image/image_stream.h"

class GifImage : public DibImage {
public:
    GifImage();
    bool Decode(ImageStream &stream);
    bool Encode(ImageStream &stream);
    bool EncodeMulti(ImageStream &stream, DibImage **images, int count);

    int32_t GetDisposalMethod() const { return disposal_method; }
    void SetDisposalMethod(int32_t method) { disposal_method = method & 7; }
    int32_t GetLoopCount() const { return loop_count; }
    void SetLoopCount(int32_t count) { loop_count = count; }
    const char *GetComment() const { return comment; }
    void SetComment(const char *text);

    // The graphic control record as stored in the file.
    uint8_t gce_flags;
    uint16_t gce_delay;
    uint8_t gce_transparent;

private:
    // Decoding.
    int ParseExtension(ImageStream &stream);
    // One data sub-block: its length (0 at the terminator), -1 when cut short.
    int ReadSubBlock(ImageStream &stream, uint8_t *bytes);
    bool ReadDescriptor(ImageStream &stream, uint8_t *descriptor, uint8_t *colors, int *color_count);
    int DecodeData(ImageStream &stream, int32_t line_width);
    void SkipData(ImageStream &stream);
    int ReaderByte(ImageStream &stream);
    int GetCode(ImageStream &stream);
    int PlaceLine(const uint8_t *line, int32_t length);
    // Moves the placement to the next row of the frame (or of its pass).
    void NextRow();
    // Draws this frame, in its own colours, onto the picture kept from the
    // frames before; the kept picture turns 24-bit when its palette lacks
    // a colour of the frame (when it may not, the nearest entries stand in).
    // Each pixel drawn or converted comes out of `budget`; false, drawing
    // nothing, when the budget does not hold this frame's.
    bool ComposeOnto(DibImage &kept, int32_t left, int32_t top, uint64_t &budget) const;
    static bool ToTrueColor(DibImage &kept, int32_t kept_transparent);

    // Encoding.
    void WriteHeader(ImageStream &stream);
    void WriteGraphicControl(ImageStream &stream);
    void WriteImage(ImageStream &stream);
    void WriteComment(ImageStream &stream);
    int NextPixel();
    void Compress(int init_bits, ImageStream &stream);
    void Output(int code);
    void ClearHash();
    void CharOut(uint8_t byte);
    void FlushPacket();

    // Encoder pixel cursor.
    int32_t cursor_x, cursor_row, pixels_left;
    uint32_t accumulator;
    int32_t bits_held;

    // Interlace state.
    int32_t interlaced, current_row, row_step, frame_height, pass;

    // Byte reader.
    int32_t reader_index, reader_count;
    bool reader_ended;
    uint8_t reader_buffer[16384];

    // LZW decoder.
    int16_t code_width, clear_code, end_code, first_free, top_slot, next_slot;
    int16_t block_left, bits_left;
    uint8_t current_byte;
    uint8_t sub_block[257];
    uint8_t *sub_block_ptr;
    bool data_ended;
    uint64_t decoded_pixels; // what the last frame's data gave
    bool counting;           // frames are being counted: no rows are kept
    uint8_t stack[4096];
    uint8_t suffix[4096];
    uint16_t prefix[4096];

    // LZW encoder.
    int32_t hash_table[5003];
    uint16_t code_table[5003];
    int32_t enc_width;
    int16_t max_code;
    int16_t free_code;
    int32_t clear_flag;
    int32_t init_width;
    ImageStream *target;
    int32_t enc_clear, enc_end;
    int32_t packet_length;
    uint8_t packet[256];

    char comment[256];
    int32_t loop_count;
    int32_t disposal_method;
};
