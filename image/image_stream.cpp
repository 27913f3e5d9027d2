/*
 * Puts a FILE or a memory block behind one stdio-like interface: each operation branches on kind_
 * and forwards to stdio for files. Memory streams keep position_, size_ (the bytes holding data)
 * and capacity_ (the bytes allocated), and a Seek may leave position_ beyond size_. attached_
 * marks a handle given by the caller: Close then leaves it open, and Grow will not reallocate it.
 * StreamBytesLeft combines Tell and Size into the count of bytes after the current position.
 */
#include "image/image_stream.h"

#include <climits>
#include <cstdlib>
#include <cstring>

// Starts with no handle and attached_ 0, so Open must run before any I/O, and the stream owns what
// Open creates; until then every operation returns 0 or -1.
ImageStream::ImageStream(int kind)
    : handle_(nullptr), kind_(kind), position_(0), size_(0), capacity_(0), attached_(0)
{
}

ImageStream::ImageStream(FILE *file)
    : handle_(file), kind_(kFile), position_(0), size_(0), capacity_(0), attached_(1)
{
}

// A negative size is taken as empty. capacity_ equals size_, and Grow refuses attached buffers, so
// writes may overwrite bytes inside the caller's buffer but never extend it.
ImageStream::ImageStream(void *buffer, int32_t size)
    : handle_(buffer), kind_(kMemory), position_(0), size_(size < 0 ? 0 : size),
      capacity_(size < 0 ? 0 : size), attached_(1)
{
}

// Nulling other's handle stops the moved-from object's destructor from closing or freeing what
// this stream now holds.
ImageStream::ImageStream(ImageStream &&other) noexcept
    : handle_(other.handle_), kind_(other.kind_), position_(other.position_), size_(other.size_),
      capacity_(other.capacity_), attached_(other.attached_)
{
    other.handle_ = nullptr;
}

ImageStream::~ImageStream() { Close(); }

// An open stream returns its handle unchanged. A memory stream starts with a 1-byte block so that
// handle_ is non-null; capacity_ stays 0, so the first write makes Grow reallocate it.
void *ImageStream::Open(const char *path, const char *mode)
{
    if (handle_)
        return handle_;
    if (kind_ == kFile) {
        handle_ = fopen(path, mode);
    } else {
        position_ = size_ = capacity_ = 0;
        handle_ = malloc(1);
    }
    return handle_;
}

// Returns -1 and leaves attached handles open, 0 when nothing is open, otherwise fclose's result
// or 0 after free.
int ImageStream::Close()
{
    if (attached_)
        return -1;
    if (!handle_)
        return 0;
    int result = 0;
    if (kind_ == kFile)
        result = fclose(static_cast<FILE *>(handle_));
    else
        free(handle_);
    handle_ = nullptr;
    return result;
}

bool ImageStream::Grow(int64_t needed)
{
    if (kind_ != kMemory)
        return true;
    if (capacity_ >= needed)
        return true;
    // A caller's buffer is not ours to reallocate.
    if (attached_)
        return false;
    // Rounds the shortfall up to whole 4096-byte steps: with capacity_ 4096 and needed 5000, the
    // shortfall is 4096 and the new capacity 8192.
    int64_t shortfall = ((needed - capacity_ + 4095) / 4096) * 4096;
    int64_t new_capacity = capacity_ + shortfall;
    if (new_capacity > INT32_MAX)
        return false;
    void *block = handle_ ? realloc(handle_, (size_t)new_capacity) : malloc((size_t)new_capacity);
    if (!block)
        return false;
    handle_ = block;
    capacity_ = (int32_t)new_capacity;
    return true;
}

// A memory read stops at size_ and returns whole items only. With 10 bytes left, item_size 4 and
// count 3, all 10 bytes are copied and position_ advances by 10, but 2 is returned.
size_t ImageStream::Read(void *buffer, size_t item_size, size_t count)
{
    if (!handle_ || !buffer)
        return 0;
    if (kind_ == kFile)
        return fread(buffer, item_size, count, static_cast<FILE *>(handle_));
    if (!buffer || position_ > size_ || item_size == 0 || count == 0)
        return 0;
    if (count > SIZE_MAX / item_size)
        return 0;
    size_t wanted = item_size * count;
    size_t left = (size_t)(size_ - position_);
    size_t n = wanted < left ? wanted : left;
    if (n)
        memcpy(buffer, static_cast<uint8_t *>(handle_) + position_, n);
    position_ += (int32_t)n;
    return n / item_size;
}

// count is capped so that item_size * count fits in int32_t. Grow runs before the copy, and size_
// only ever rises, so writing after a backward Seek overwrites in place.
size_t ImageStream::Write(const void *buffer, size_t item_size, size_t count)
{
    if (!handle_ || !buffer)
        return 0;
    if (kind_ == kFile)
        return fwrite(buffer, item_size, count, static_cast<FILE *>(handle_));
    if (!buffer || item_size == 0 || count == 0)
        return 0;
    if (count > (size_t)INT32_MAX / item_size)
        return 0;
    int64_t bytes = (int64_t)(item_size * count);
    if (!Grow(position_ + bytes))
        return 0;
    memcpy(static_cast<uint8_t *>(handle_) + position_, buffer, (size_t)bytes);
    position_ += (int32_t)bytes;
    if (position_ > size_)
        size_ = position_;
    return count;
}

// A memory seek may pass size_, up to INT32_MAX, but not go below 0. An unknown origin gives -1.
int ImageStream::Seek(long offset, int origin)
{
    if (!handle_)
        return 0;
    if (kind_ == kFile)
        return fseek(static_cast<FILE *>(handle_), offset, origin);
    int64_t base;
    switch (origin) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = position_; break;
    case SEEK_END: base = size_; break;
    default: return -1;
    }
    int64_t result = base + (int64_t)offset;
    if (result < 0 || result > INT32_MAX)
        return -1;
    position_ = (int32_t)result;
    return 0;
}

long ImageStream::Tell()
{
    if (!handle_)
        return -1;
    if (kind_ == kFile)
        return ftell(static_cast<FILE *>(handle_));
    return position_;
}

int ImageStream::GetPos(int64_t *pos)
{
    if (!handle_)
        return -1;
    if (kind_ == kFile) {
        // ftello gives a 64-bit-capable offset where ftell's long might not.
        off_t at = ftello(static_cast<FILE *>(handle_));
        if (at < 0)
            return -1;
        *pos = (int64_t)at;
        return 0;
    }
    *pos = position_;
    return 0;
}

long ImageStream::Size()
{
    if (!handle_)
        return -1;
    if (kind_ == kFile) {
        FILE *file = static_cast<FILE *>(handle_);
        // The seeks clear the end-of-file indicator that readers test after
        // a short read: a stream at its end is left there.
        bool at_end = feof(file) != 0;
        long here = ftell(file);
        fseek(file, 0, SEEK_END);
        long end = ftell(file);
        fseek(file, here, SEEK_SET);
        if (at_end) {
            // When no byte follows, getc sets the end-of-file indicator again. When one does,
            // ungetc pushes it back.
            int c = getc(file);
            if (c != EOF)
                ungetc(c, file);
        }
        return end;
    }
    return size_;
}

int ImageStream::Flush()
{
    if (!handle_)
        return -1;
    if (kind_ == kFile)
        return fflush(static_cast<FILE *>(handle_));
    return 0;
}

int ImageStream::Eof()
{
    if (!handle_)
        return -1;
    if (kind_ == kFile)
        return feof(static_cast<FILE *>(handle_));
    // Reports the end as soon as position_ reaches size_, before any read comes up short, which is
    // not how feof behaves.
    return position_ >= size_ ? 1 : 0;
}

int ImageStream::Error()
{
    if (!handle_)
        return -1;
    if (kind_ == kFile)
        return ferror(static_cast<FILE *>(handle_));
    return 0;
}

int ImageStream::PutC(unsigned char byte)
{
    if (!handle_)
        return -1;
    if (kind_ == kFile)
        return fputc(byte, static_cast<FILE *>(handle_));
    if (!Grow((int64_t)position_ + 1))
        return -1;
    static_cast<uint8_t *>(handle_)[position_++] = byte;
    if (position_ > size_)
        size_ = position_;
    return byte;
}

int ImageStream::GetC()
{
    if (!handle_)
        return -1;
    if (kind_ == kFile)
        return getc(static_cast<FILE *>(handle_));
    if (position_ >= size_)
        return -1;
    return static_cast<uint8_t *>(handle_)[position_++];
}

// Returns -1 when the position or the size is unknown, and 0 at or past the end. A size of 100
// with the position at 30 gives 70.
int64_t StreamBytesLeft(ImageStream &stream)
{
    long here = stream.Tell(), size = stream.Size();
    if (here < 0 || size < 0)
        return -1;
    return size > here ? (int64_t)(size - here) : 0;
}
