// ResourcePack: the one archive that holds every model, image and sound of
// the game. Layout (little-endian 32-bit integers):
//   0      N    entry count (signed; 0 or less means none)
//   4      D    number of data bytes
//   8      D    the entries' bytes, back to back, in directory order
//   8 + D       N records {L, name with its zero byte (L bytes), offset, size}
// The loaders get an entry as a temporary file and open it like any file.
#pragma once

#include <cstdint>

#include "engine/tlistmy.h"
#include "platform/win32.h"

// How far the directory could be read: to its end, or up to the first
// record that cannot be right.
enum class DirectoryEnd {
    kWhole,
    kShortHeader,   // the file is shorter than the 8-byte header
    kNoData,        // entries listed, but a data size of 0
    kDataPastEnd,   // the data size runs past the end of the file
    kRecordPastEnd, // a record runs past the end of the file
    kEmptyName,     // a name of length 0
    kBadName,       // a name not ending in its one zero byte
    kDataOutside,   // an entry's data lies outside the data area
    kListFull,      // more entries than the list can hold
};

// An entry larger than this is damage, not a resource: no reader takes a
// file this size (a picture decodes to at most 256 MB of pixels, and its
// file holds little more, a run-length one at most about twice).
const uint32_t kLargestPackEntry = 512u << 20;

// One entry of the directory. The pack owns it and its strings.
struct PackEntry {
    char *name;
    uint32_t offset; // from the start of the file
    uint32_t size;
    int32_t extracted;
    char *temp_path; // only while extracted
};

class ResourcePack {
public:
    ResourcePack(const char *path, int32_t keep_open);
    virtual ~ResourcePack();

    ResourcePack(const ResourcePack &) = delete;
    ResourcePack &operator=(const ResourcePack &) = delete;

    // Opens the file unless it is held open; a lasting open (temporary 0)
    // holds it open until Close(0).
    void Open(int32_t temporary);
    BOOL Close(int32_t temporary);

    // Reads the header and the directory. A damaged directory is read up to
    // its first bad record; such a pack is never written to afterwards.
    void ReadDirectory();

    // First entry of that name, compared without regard to case; -1 if none.
    int32_t Find(const char *name) const;

    // Path of a temporary file holding the entry's bytes, or null. With the
    // temporary-name flag set the file gets a unique "ru" name in the
    // temporary directory, else the entry's own name there. The path stays
    // the pack's until the entry's temporary file is deleted. The bytes are
    // copied in bounded steps; an entry that cannot be real (past the end of
    // the file, larger than kLargestPackEntry) or that the temporary
    // directory does not take whole gives null and is noted as lost.
    const char *ExtractByName(const char *name, int32_t temp_name);
    const char *Extract(int32_t index, int32_t temp_name);
    int32_t ExtractAll(int32_t temp_name);

    void DeleteExtracted(int32_t index);
    void DeleteExtractedByName(const char *name);
    void DeleteAllExtracted();

    // Writers, for building packs: new index or -1; entries left (or -1 when
    // the name is absent).
    int32_t AddFile(const char *file_path);
    int32_t RemoveEntry(int32_t index);
    int32_t RemoveByName(const char *name);

    int32_t GetCount() const { return entries.GetCount(); }
    const PackEntry *GetEntry(int32_t index) const { return static_cast<const PackEntry *>(entries.GetItem(index)); }
    uint32_t GetDataSize() const { return data_size; }
    // False once the directory proved damaged or unreadable: the writers
    // then refuse, so what the pack holds is never overwritten.
    bool IsWritable() const { return writable != 0; }
    int32_t IsHeldOpen() const { return keep_open; }
    // Where reading the directory stopped, and how many entries its header
    // lists (N; GetCount() is how many were read).
    DirectoryEnd GetDirectoryEnd() const { return directory_end; }
    int32_t GetListedCount() const { return listed_count; }
    // The file did not exist and the open made it (as the empty pack). Only
    // the first open may: a pack gone later stays gone, and what the
    // directory promised from it is lost (and noted so) on each extraction.
    bool WasCreated() const { return created != 0; }
    // The error of the last open that failed both for writing and for
    // reading; ERROR_SUCCESS once an open worked.
    DWORD GetOpenError() const { return open_error; }
    // The temporary directory takes a new file and bytes written to it, so
    // entries can be extracted (a full disk makes the file but not the bytes).
    bool CanExtract() const;
    const char *GetPath() const { return path; }
    const char *GetTempDir() const { return temp_dir; }

private:
    PackEntry *Entry(int32_t index) const { return static_cast<PackEntry *>(entries.GetItem(index)); }
    void FreeEntries();
    // Writes every entry's record at the current file position.
    void WriteDirectory();

    int32_t keep_open;
    HANDLE file;
    char *path;
    char *temp_dir;
    TListMy entries;
    uint32_t data_size;
    int32_t writable;
    // The file could only be opened for reading.
    int32_t read_only;
    DWORD open_error;
    DirectoryEnd directory_end;
    int32_t listed_count;
    int32_t created;
    // The next open is the first, the one that may make a missing pack.
    int32_t first_open;
};
