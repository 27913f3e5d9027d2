#include "engine/resource_pack.h"

#include <cctype>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/resource_losses.h"
#include "platform/kernel.h"

namespace {

const uint32_t kHeaderSize = 8;
// Bytes moved per step when an entry's data is cut out of the pack.
const uint32_t kMoveChunk = 64 * 1024;

char *CopyString(const char *text)
{
    size_t n = strlen(text);
    char *copy = new char[n + 1];
    memcpy(copy, text, n + 1);
    return copy;
}

void PutU32(unsigned char *out, uint32_t v)
{
    out[0] = static_cast<unsigned char>(v);
    out[1] = static_cast<unsigned char>(v >> 8);
    out[2] = static_cast<unsigned char>(v >> 16);
    out[3] = static_cast<unsigned char>(v >> 24);
}

bool ReadU32(HANDLE f, uint32_t &v)
{
    unsigned char b[4];
    DWORD got = 0;
    ReadFile(f, b, 4, &got, nullptr);
    if (got != 4)
        return false;
    v = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    return true;
}

void WriteU32(HANDLE f, uint32_t v)
{
    unsigned char b[4];
    PutU32(b, v);
    DWORD written = 0;
    WriteFile(f, b, 4, &written, nullptr);
}

bool Seek(HANDLE f, uint64_t position)
{
    LONG high = static_cast<LONG>(position >> 32);
    DWORD low = SetFilePointer(f, static_cast<LONG>(static_cast<uint32_t>(position)), &high, FILE_BEGIN);
    return !(low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS);
}

uint64_t FileSize(HANDLE f)
{
    DWORD high = 0;
    DWORD low = GetFileSize(f, &high);
    if (low == INVALID_FILE_SIZE && high == 0)
        return 0;
    return (static_cast<uint64_t>(high) << 32) | low;
}

bool SameName(const char *a, const char *b)
{
    for (;; ++a, ++b) {
        if (toupper(static_cast<unsigned char>(*a)) != toupper(static_cast<unsigned char>(*b)))
            return false;
        if (!*a)
            return true;
    }
}

// A name from the pack used as a file name in the temporary directory must
// stay a plain name there.
bool IsPlainFileName(const char *name)
{
    if (!*name || strcmp(name, ".") == 0 || strstr(name, ".."))
        return false;
    return !strchr(name, '/') && !strchr(name, '\\');
}

// A path without its directories; the platform takes both separators.
const char *BaseName(const char *path)
{
    const char *base = path;
    for (const char *p = path; *p; ++p)
        if (*p == '\\' || *p == '/')
            base = p + 1;
    return base;
}

void FreeEntry(PackEntry *e)
{
    if (!e)
        return;
    delete[] e->name;
    delete[] e->temp_path;
    delete e;
}

} // namespace

ResourcePack::ResourcePack(const char *pack_path, int32_t keep_open_flag)
    : keep_open(0), file(INVALID_HANDLE_VALUE), path(CopyString(pack_path ? pack_path : "")),
      temp_dir(new char[MAX_PATH]()), data_size(0), writable(0), read_only(0), open_error(ERROR_SUCCESS),
      directory_end(DirectoryEnd::kWhole), listed_count(0), created(0), first_open(1)
{
    DWORD n = GetTempPathA(MAX_PATH, temp_dir);
    if (n == 0 || n >= MAX_PATH)
        temp_dir[0] = '\0';
    if (keep_open_flag)
        Open(0);
    ReadDirectory();
}

ResourcePack::~ResourcePack()
{
    DeleteAllExtracted();
    if (keep_open || file != INVALID_HANDLE_VALUE)
        Close(0);
    FreeEntries();
    delete[] path;
    delete[] temp_dir;
}

void ResourcePack::Open(int32_t temporary)
{
    if (file == INVALID_HANDLE_VALUE) {
        // Only the first open makes a missing pack: one that goes while the
        // game runs is not made again, empty, under the directory read.
        const DWORD disposition = first_open ? OPEN_ALWAYS : OPEN_EXISTING;
        first_open = 0;
        file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
        if (file != INVALID_HANDLE_VALUE && disposition == OPEN_ALWAYS && GetLastError() != ERROR_ALREADY_EXISTS)
            created = 1;
        read_only = 0;
        // A link to nothing has nothing to read either.
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_STOPPED_ON_SYMLINK) {
            // An installed pack is read-only to its players: reading is all
            // the game needs, and the writers refuse such a handle.
            file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
            read_only = file != INVALID_HANDLE_VALUE;
        }
        open_error = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    }
    // Only an open that worked is held: a failed one is tried again by the
    // next operation.
    if (!temporary && file != INVALID_HANDLE_VALUE)
        keep_open = 1;
}

BOOL ResourcePack::Close(int32_t temporary)
{
    BOOL result = FALSE;
    if (file != INVALID_HANDLE_VALUE) {
        result = CloseHandle(file);
        file = INVALID_HANDLE_VALUE;
    }
    if (!temporary)
        keep_open = 0;
    return result;
}

void ResourcePack::FreeEntries()
{
    for (int32_t i = 0; i < entries.GetCount(); ++i)
        FreeEntry(Entry(i));
    entries.Clear();
}

void ResourcePack::ReadDirectory()
{
    DeleteAllExtracted();
    FreeEntries();
    data_size = 0;
    writable = 0;
    directory_end = DirectoryEnd::kWhole;
    listed_count = 0;

    const bool temporary = !keep_open;
    if (temporary)
        Open(1);
    if (file == INVALID_HANDLE_VALUE) {
        // Reads as empty. What the file holds is unknown, so it is never
        // written over with this empty directory.
        return;
    }

    Seek(file, 0);
    // A count or data size cut short reads as 0 and is written so: a file
    // shorter than the header, made by this open or not, becomes the empty
    // header (a read-only one only reads as empty).
    uint32_t value = 0, d = 0;
    if (FileSize(file) < kHeaderSize && !created)
        directory_end = DirectoryEnd::kShortHeader;
    if (!ReadU32(file, value)) {
        value = 0;
        Seek(file, 0);
        WriteU32(file, 0);
    }
    if (!ReadU32(file, d)) {
        d = 0;
        Seek(file, 4);
        WriteU32(file, 0);
    }
    const int32_t n = static_cast<int32_t>(value);
    data_size = d;
    listed_count = n;

    const uint64_t file_size = FileSize(file);
    // Where the directory starts; after the loop, where it ended.
    uint64_t position = kHeaderSize + static_cast<uint64_t>(d);
    bool good = position <= file_size;
    // A header cut short is already said; else why no record is read.
    if (directory_end == DirectoryEnd::kWhole && !good)
        directory_end = DirectoryEnd::kDataPastEnd;
    else if (directory_end == DirectoryEnd::kWhole && n > 0 && d == 0)
        directory_end = DirectoryEnd::kNoData;
    bool in_order = true;
    if (good && d > 0 && n > 0) {
        Seek(file, position);
        uint64_t previous_end = kHeaderSize;
        for (int32_t i = 0; i < n; ++i) {
            uint32_t length = 0;
            if (!ReadU32(file, length) || static_cast<uint64_t>(length) + 8 > file_size - position - 4) {
                directory_end = DirectoryEnd::kRecordPastEnd;
                good = false;
                break;
            }
            if (length == 0) {
                directory_end = DirectoryEnd::kEmptyName;
                good = false;
                break;
            }
            char *name = new char[length];
            DWORD got = 0;
            ReadFile(file, name, length, &got, nullptr);
            uint32_t offset = 0, size = 0;
            // The name is exactly its L - 1 bytes and the zero byte.
            const bool named = got == length && name[length - 1] == '\0' && strlen(name) == length - 1;
            if (!named || !ReadU32(file, offset) || !ReadU32(file, size) || offset < kHeaderSize ||
                static_cast<uint64_t>(offset) + size > kHeaderSize + static_cast<uint64_t>(d)) {
                directory_end = named ? DirectoryEnd::kDataOutside : DirectoryEnd::kBadName;
                delete[] name;
                good = false;
                break;
            }
            // Removing an entry shifts the later ones, which is only right
            // when the data lies in directory order.
            if (offset < previous_end)
                in_order = false;
            previous_end = static_cast<uint64_t>(offset) + size;

            auto *e = new PackEntry{name, offset, size, 0, nullptr};
            if (entries.Add(e) < 0) {
                FreeEntry(e);
                directory_end = DirectoryEnd::kListFull;
                good = false;
                break;
            }
            position += 4 + static_cast<uint64_t>(length) + 8;
        }
    }
    // The file ends right after the directory; anything else there would be
    // lost by the next write.
    writable = good && in_order && position == file_size && !read_only;

    if (temporary)
        Close(1);
}

int32_t ResourcePack::Find(const char *name) const
{
    if (!name)
        return -1;
    for (int32_t i = 0; i < entries.GetCount(); ++i)
        if (SameName(Entry(i)->name, name))
            return i;
    return -1;
}

const char *ResourcePack::ExtractByName(const char *name, int32_t temp_name)
{
    int32_t index = Find(name);
    return index < 0 ? nullptr : Extract(index, temp_name);
}

const char *ResourcePack::Extract(int32_t index, int32_t temp_name)
{
    PackEntry *e = Entry(index);
    if (!e)
        return nullptr;
    if (e->extracted)
        return e->temp_path;
    if (!temp_name && !IsPlainFileName(e->name))
        return nullptr;

    const bool temporary = !keep_open;
    if (temporary)
        Open(1);
    if (file == INVALID_HANDLE_VALUE) {
        // The directory was read from a file that is no longer there as it was.
        NoteLostResource(e->name, PackLostWords(path, open_error));
        return nullptr;
    }

    // Checked before anything is written: such an entry is damage, and
    // copying it would only fill the temporary directory.
    const uint64_t pack_size = FileSize(file);
    if (e->size > kLargestPackEntry || static_cast<uint64_t>(e->offset) + e->size > pack_size) {
        NoteLostResource(e->name, e->size > kLargestPackEntry
                                      ? "larger than any reader takes (" + std::to_string(e->size) + " bytes)"
                                      : "its data lies past the end of the pack (" + std::to_string(pack_size) +
                                            " bytes)");
        if (temporary)
            Close(1);
        return nullptr;
    }

    std::string out_path;
    bool named = true;
    if (temp_name) {
        char buffer[MAX_PATH] = {};
        named = GetTempFileNameA(temp_dir, "ru", 0, buffer) != 0;
        out_path = buffer;
    } else {
        out_path = std::string(temp_dir) + e->name;
    }
    HANDLE out = named ? CreateFileA(out_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr)
                       : INVALID_HANDLE_VALUE;
    if (out == INVALID_HANDLE_VALUE) {
        if (named && temp_name)
            DeleteFileA(out_path.c_str()); // the empty file GetTempFileNameA made
        NoteLostResource(e->name, "no file could be made in the temporary directory " + std::string(temp_dir));
        Close(0);
        return nullptr;
    }

    // Copied in bounded steps, so an entry costs its chunk and not its size.
    std::vector<char> chunk(kMoveChunk);
    Seek(file, e->offset);
    uint32_t done = 0;
    std::string why;
    while (done < e->size) {
        const DWORD want = e->size - done < kMoveChunk ? e->size - done : kMoveChunk;
        DWORD got = 0, written = 0;
        ReadFile(file, chunk.data(), want, &got, nullptr);
        if (got > 0)
            WriteFile(out, chunk.data(), got, &written, nullptr);
        done += written;
        if (written < got) {
            why = "the temporary directory " + std::string(temp_dir) + " took " + std::to_string(done) + " of its " +
                  std::to_string(e->size) + " bytes (full?)";
            break;
        }
        if (got < want) {
            why = "the pack gave " + std::to_string(done) + " of its " + std::to_string(e->size) + " bytes";
            break;
        }
    }
    // A full disk may refuse the last bytes only when the file is closed.
    if (!CloseHandle(out) && why.empty())
        why = "the temporary directory " + std::string(temp_dir) + " did not keep its bytes (full?)";
    if (!why.empty()) {
        DeleteFileA(out_path.c_str());
        NoteLostResource(e->name, why);
        if (temporary)
            Close(1);
        return nullptr;
    }

    e->temp_path = CopyString(out_path.c_str());
    e->extracted = 1;
    if (temporary)
        Close(1);
    return e->temp_path;
}

int32_t ResourcePack::ExtractAll(int32_t temp_name)
{
    const int32_t n = entries.GetCount();
    for (int32_t i = 0; i < n; ++i) {
        const bool held = keep_open != 0;
        Open(0);
        Extract(i, temp_name);
        if (!held)
            Close(0);
    }
    return n;
}

void ResourcePack::DeleteExtracted(int32_t index)
{
    PackEntry *e = Entry(index);
    if (!e || !e->extracted)
        return;
    // The entry forgets its file even when it cannot go yet (a sound may
    // still map it).
    DeleteFileA(e->temp_path);
    e->extracted = 0;
    delete[] e->temp_path;
    e->temp_path = nullptr;
}

void ResourcePack::DeleteExtractedByName(const char *name)
{
    DeleteExtracted(Find(name));
}

void ResourcePack::DeleteAllExtracted()
{
    for (int32_t i = 0; i < entries.GetCount(); ++i)
        DeleteExtracted(i);
}

void ResourcePack::WriteDirectory()
{
    std::vector<unsigned char> bytes;
    for (int32_t i = 0; i < entries.GetCount(); ++i) {
        const PackEntry *e = Entry(i);
        const uint32_t length = static_cast<uint32_t>(strlen(e->name)) + 1;
        const size_t at = bytes.size();
        bytes.resize(at + 4 + length + 8);
        PutU32(&bytes[at], length);
        memcpy(&bytes[at + 4], e->name, length);
        PutU32(&bytes[at + 4 + length], e->offset);
        PutU32(&bytes[at + 8 + length], e->size);
    }
    DWORD written = 0;
    if (!bytes.empty())
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

int32_t ResourcePack::AddFile(const char *file_path)
{
    if (!file_path || !writable)
        return -1;
    const char *base = BaseName(file_path);
    if (!*base || Find(base) >= 0)
        return -1;

    const bool temporary = !keep_open;
    if (temporary)
        Open(1);
    HANDLE source = file == INVALID_HANDLE_VALUE || read_only ? INVALID_HANDLE_VALUE
                                                 : CreateFileA(file_path, GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (source == INVALID_HANDLE_VALUE) {
        if (temporary)
            Close(1);
        return -1;
    }

    // Everything that can fail is settled before the pack is touched.
    DWORD high = 0;
    const uint32_t size = GetFileSize(source, &high);
    const uint32_t old_end = kHeaderSize + data_size;
    char *bytes = nullptr;
    DWORD got = 0;
    auto *e = new PackEntry{CopyString(base), old_end, size, 0, nullptr};
    int32_t index = -1;
    // Offsets and sizes must stay 32-bit.
    if (high == 0 && size != INVALID_FILE_SIZE && static_cast<uint64_t>(old_end) + size <= 0xFFFFFFFFu &&
        (bytes = new (std::nothrow) char[size ? size : 1]) != nullptr) {
        ReadFile(source, bytes, size, &got, nullptr);
        if (got == size)
            index = entries.Add(e);
    }
    CloseHandle(source);
    if (index < 0) {
        FreeEntry(e);
        delete[] bytes;
        if (temporary)
            Close(1);
        return -1;
    }

    Seek(file, 0);
    WriteU32(file, static_cast<uint32_t>(entries.GetCount()));
    WriteU32(file, data_size + size);
    Seek(file, old_end);
    DWORD written = 0;
    if (size)
        WriteFile(file, bytes, size, &written, nullptr);
    SetEndOfFile(file);
    delete[] bytes;
    data_size += size;

    WriteDirectory();
    if (temporary)
        Close(1);
    return index;
}

int32_t ResourcePack::RemoveEntry(int32_t index)
{
    const int32_t n = entries.GetCount();
    PackEntry *e = Entry(index);
    if (!e || !writable)
        return n;

    const bool temporary = !keep_open;
    if (temporary)
        Open(1);
    if (file == INVALID_HANDLE_VALUE || read_only) {
        if (temporary)
            Close(1);
        return n;
    }
    // Its temporary file would have no owner once the entry is gone.
    DeleteExtracted(index);

    const uint32_t size = e->size;
    Seek(file, 0);
    WriteU32(file, static_cast<uint32_t>(n - 1));
    WriteU32(file, data_size - size);

    // Slide the later data down over the entry's bytes.
    uint64_t from = static_cast<uint64_t>(e->offset) + size;
    uint64_t to = e->offset;
    const uint64_t end = kHeaderSize + static_cast<uint64_t>(data_size);
    std::vector<char> chunk(kMoveChunk);
    while (from < end) {
        const DWORD want = static_cast<DWORD>(end - from < kMoveChunk ? end - from : kMoveChunk);
        DWORD got = 0, written = 0;
        Seek(file, from);
        ReadFile(file, chunk.data(), want, &got, nullptr);
        if (got == 0)
            break;
        Seek(file, to);
        WriteFile(file, chunk.data(), got, &written, nullptr);
        from += got;
        to += got;
    }
    Seek(file, to);
    SetEndOfFile(file);

    for (int32_t i = index + 1; i < n; ++i)
        Entry(i)->offset -= size;
    data_size -= size;
    entries.RemoveAt(index);
    FreeEntry(e);

    WriteDirectory();
    if (temporary)
        Close(1);
    return entries.GetCount();
}

int32_t ResourcePack::RemoveByName(const char *name)
{
    int32_t index = Find(name);
    return index < 0 ? -1 : RemoveEntry(index);
}

bool ResourcePack::CanExtract() const
{
    char probe[MAX_PATH] = {};
    if (!temp_dir[0] || GetTempFileNameA(temp_dir, "ru", 0, probe) == 0)
        return false;
    HANDLE out = CreateFileA(probe, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    const bool wrote = out != INVALID_HANDLE_VALUE && WriteFile(out, "probe", 5, &written, nullptr) && written == 5;
    const bool closed = out != INVALID_HANDLE_VALUE && CloseHandle(out);
    DeleteFileA(probe);
    return wrote && closed;
}
