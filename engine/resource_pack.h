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
    // the pack's until the entry's temporary file is deleted.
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
};
