// The byte stream every codec of the image layer reads and writes through:
// a standard-library file or a growable memory block. Either kind can be
// attached to a caller's file or buffer, which it then never closes or frees.
#pragma once

#include <cstdint>
#include <cstdio>

class ImageStream {
public:
    enum Kind { kFile = 0, kMemory = 1 };

    explicit ImageStream(int kind);
    explicit ImageStream(FILE *file);
    ImageStream(void *buffer, int32_t size);
    ImageStream(ImageStream &&other) noexcept;
    ~ImageStream();
    ImageStream(const ImageStream &) = delete;
    ImageStream &operator=(const ImageStream &) = delete;
    ImageStream &operator=(ImageStream &&) = delete;

    void *Open(const char *path, const char *mode);
    int Close();
    size_t Read(void *buffer, size_t item_size, size_t count);
    size_t Write(const void *buffer, size_t item_size, size_t count);
    int Seek(long offset, int origin);
    long Tell();
    int GetPos(int64_t *pos);
    long Size();
    int Flush();
    int Eof();
    int Error();
    int PutC(unsigned char byte);
    int GetC();

    void *GetHandle() const { return handle_; }
    int GetKind() const { return kind_; }
    bool IsAttached() const { return attached_ != 0; }
    int32_t GetCapacity() const { return capacity_; }
    // Memory kind: the block and its valid bytes.
    const uint8_t *GetData() const { return kind_ == kMemory ? static_cast<const uint8_t *>(handle_) : nullptr; }

private:
    bool Grow(int64_t needed);

    void *handle_;
    int32_t kind_;
    int32_t position_;
    int32_t size_;
    int32_t capacity_;
    int32_t attached_;
};

// Bytes from the current position to the end, or -1 when the stream cannot
// tell (a pipe): decoders bound what a header may declare by it.
int64_t StreamBytesLeft(ImageStream &stream);
