// The Win32 kernel and run-time calls the game makes: files, temporary
// files, file mapping, program resources, the tick counter, sleep, the
// Windows directory, debugger output, and the run-time's random numbers.
#pragma once

#include <cstdio>

#include "platform/win32.h"

// Files ---------------------------------------------------------------
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_DEVICE 0x00000040u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define INVALID_FILE_ATTRIBUTES ((DWORD)0xFFFFFFFF)
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100u
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define INVALID_SET_FILE_POINTER ((DWORD)-1)
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)

#define ERROR_SUCCESS 0
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_ACCESS_DENIED 5
#define ERROR_INVALID_HANDLE 6
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_SHARING_VIOLATION 32
#define ERROR_FILE_EXISTS 80
#define ERROR_INVALID_PARAMETER 87
#define ERROR_ALREADY_EXISTS 183
#define ERROR_STOPPED_ON_SYMLINK 681
#define ERROR_RESOURCE_NOT_FOUND 1814
#define ERROR_CANT_RESOLVE_FILENAME 1921

struct SECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES *LPSECURITY_ATTRIBUTES;
struct OVERLAPPED;
typedef OVERLAPPED *LPOVERLAPPED;

// Only a regular file (or a link to one) opens. A file is made only where
// no name is: a link that leads nowhere makes nothing (ERROR_STOPPED_ON_SYMLINK).
// Another user's file reached through a link (symbolic, or one name of a
// file with several) opens for reading only (ERROR_ACCESS_DENIED for writing).
HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share_mode, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flags, HANDLE template_file);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD to_read, LPDWORD read, LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD to_write, LPDWORD written, LPOVERLAPPED overlapped);
DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distance_high, DWORD method);
BOOL SetEndOfFile(HANDLE file);
DWORD GetFileSize(HANDLE file, LPDWORD size_high);
BOOL CloseHandle(HANDLE object);
BOOL DeleteFileA(LPCSTR name);
// What is at the path (links followed): FILE_ATTRIBUTE_DIRECTORY, or
// FILE_ATTRIBUTE_DEVICE for a device, FIFO or socket, or
// FILE_ATTRIBUTE_NORMAL for a file; INVALID_FILE_ATTRIBUTES and the error
// when nothing can be found there.
DWORD GetFileAttributesA(LPCSTR name);
// Waits until the file's bytes are on the disk.
BOOL FlushFileBuffers(HANDLE file);
#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_WRITE_THROUGH 0x00000008u
// Renames a file in one step; with MOVEFILE_WRITE_THROUGH it first asks
// for the new name to be on the disk. TRUE whenever the file was moved.
BOOL MoveFileExA(LPCSTR existing, LPCSTR new_name, DWORD flags);
DWORD GetLastError();
void SetLastError(DWORD code);

DWORD GetTempPathA(DWORD size, LPSTR buffer);
UINT GetTempFileNameA(LPCSTR path, LPCSTR prefix, UINT unique, LPSTR temp_name);

// File mapping: read-only views of whole files --------------------------
#define PAGE_READONLY 0x02
#define FILE_MAP_READ 0x0004

HANDLE CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES security, DWORD protect, DWORD size_high,
                          DWORD size_low, LPCSTR name);
LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offset_high, DWORD offset_low, size_t bytes);
BOOL UnmapViewOfFile(LPCVOID view);

// Time --------------------------------------------------------------------
DWORD GetTickCount();
void Sleep(DWORD milliseconds);

// The Windows directory: $VEXMOOR_WINDIR, else $XDG_DATA_HOME/vexmoor, else
// ~/.local/share/vexmoor (the home directory from the user database when
// HOME is unset); created when missing. 0 when there is no home directory
// or another user could change the directory.
UINT GetWindowsDirectoryA(LPSTR buffer, UINT size);

void OutputDebugStringA(LPCSTR text);

// Program modules and resources --------------------------------------------
HMODULE GetModuleHandleA(LPCSTR name);
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);

#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_RCDATA MAKEINTRESOURCE(10)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)

// One resource compiled into the program. `type` and `name` are either
// strings or MAKEINTRESOURCE ids. For RT_DIALOG the data is a DialogTemplate
// (platform/user.h); for the others, the bytes of the resource as the
// platform's resource compiler stores them (a BMP file without its 14-byte
// file header for RT_BITMAP).
struct ResourceEntry {
    LPCSTR type;
    LPCSTR name;
    const void *data;
    DWORD size;
};

// A program declares its resources once, at static initialisation:
//   static const ResourceEntry table[] = {...};
//   static ResourceTable resources(table, sizeof table / sizeof table[0]);
class ResourceTable {
public:
    ResourceTable(const ResourceEntry *entries, size_t count);
    ~ResourceTable();
    ResourceTable(const ResourceTable &) = delete;
    ResourceTable &operator=(const ResourceTable &) = delete;

private:
    const ResourceEntry *entries_;
    size_t count_;
};

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC resource);

// The run-time library's random numbers with the platform's range: values
// 0..CRT_RAND_MAX from one 32-bit linear congruential state, seeded by
// crt_srand. glibc's rand has another range, so the layer's has its own name.
#define CRT_RAND_MAX 32767
int crt_rand();
void crt_srand(unsigned int seed);

// The run-time library's fopen as the program uses it for its own files:
// backslashes in the path work as slashes, and only a regular file (or a
// link to one) opens. Anything else (a FIFO, a device) fails at once as a
// missing file (errno ENOENT) instead of blocking the first read or write.
FILE *crt_fopen(const char *path, const char *mode);
