// Files over POSIX descriptors, with the platform's share modes kept
// among the handles of this process.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "kernel/file_handle.h"
#include "kernel/paths.h"
#include "platform/kernel.h"

namespace vx::kernel {
namespace {

std::mutex &OpenFilesMutex()
{
    // Never destroyed: destructors of globals still come here at exit.
    static auto &m = *new std::mutex;
    return m;
}

// Each FileHandle while it lives, in the order opened; the share and deletion checks walk it under
// OpenFilesMutex, and two entries may name the same file.
std::vector<FileHandle *> &OpenFiles()
{
    // Never destroyed: destructors of globals still come here at exit.
    static auto &files = *new std::vector<FileHandle *>;
    return files;
}

// Whether an open with `access` and `share` may stand beside `other`.
bool SharesWith(const FileHandle &other, DWORD access, DWORD share)
{
    // Checked both ways: the new open must fit what the other handle shares, and the other's
    // access must fit what the new one shares. Beside a handle opened for reading with
    // FILE_SHARE_READ, a new open for writing fails the second test, and a new read that shares
    // nothing fails the third.
    if ((access & GENERIC_READ) && !(other.share & FILE_SHARE_READ))
        return false;
    if ((access & GENERIC_WRITE) && !(other.share & FILE_SHARE_WRITE))
        return false;
    if ((other.access & GENERIC_READ) && !(share & FILE_SHARE_READ))
        return false;
    if ((other.access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE))
        return false;
    return true;
}

// Maps an errno to the nearest error code; anything not listed, EIO or ENOSPC for instance,
// becomes ERROR_INVALID_PARAMETER.
DWORD ErrorFromErrno(int error)
{
    switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    default: return ERROR_INVALID_PARAMETER;
    }
}

} // namespace

// The KernelObject base constructor has already registered the object as a handle by now; this
// adds it to the list that the share checks walk.
FileHandle::FileHandle(int descriptor, dev_t dev, ino_t ino, DWORD access_mode, DWORD share_mode)
    : fd(descriptor), device(dev), inode(ino), access(access_mode), share(share_mode)
{
    std::lock_guard<std::mutex> lock(OpenFilesMutex());
    OpenFiles().push_back(this);
}

FileHandle::~FileHandle()
{
    {
        // Taken off the list before the descriptor is closed, so a share check running meanwhile
        // never counts a handle whose descriptor is gone; one entry is removed because the
        // constructor pushes each handle once.
        std::lock_guard<std::mutex> lock(OpenFilesMutex());
        auto &files = OpenFiles();
        for (size_t i = 0; i < files.size(); ++i)
            if (files[i] == this) {
                files.erase(files.begin() + static_cast<long>(i));
                break;
            }
    }
    close(fd);
}

// Files are matched by device and inode, not by name, so a second path or hard link to an open
// file meets the same share modes.
bool FileIsOpenWithout(dev_t device, ino_t inode, DWORD access, DWORD share)
{
    std::lock_guard<std::mutex> lock(OpenFilesMutex());
    for (FileHandle *f : OpenFiles())
        if (f->device == device && f->inode == inode && !SharesWith(*f, access, share))
            return true;
    return false;
}

bool FileBlocksDeletion(dev_t device, ino_t inode)
{
    std::lock_guard<std::mutex> lock(OpenFilesMutex());
    for (FileHandle *f : OpenFiles())
        if (f->device == device && f->inode == inode && !(f->share & FILE_SHARE_DELETE))
            return true;
    return false;
}

// Reads errno first, so it must be called straight after the failing call, before anything else
// can change errno.
DWORD SetErrorFromErrno()
{
    DWORD code = ErrorFromErrno(errno);
    SetLastError(code);
    return code;
}

} // namespace vx::kernel

using vx::kernel::FileHandle;

// Works out from one stat whether the file exists and what it is, and settles the disposition and
// the share check against that; only then does it open through OpenRegularFile, which looks again
// at what it actually opened.
HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share_mode, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD,
                   HANDLE)
{
    if (!name || !*name) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    const std::string path = vx::kernel::NativePath(name);

    struct stat st;
    const bool exists = stat(path.c_str(), &st) == 0;
    // Only a missing file may be made; a path that cannot be followed (a
    // loop of links, a file as a directory) says so.
    if (!exists && errno != ENOENT) {
        vx::kernel::SetErrorFromErrno();
        return INVALID_HANDLE_VALUE;
    }
    if (exists && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // A FIFO, socket or device would block a read or never end: only
    // regular files (or links to one) are files here, the rest are missing.
    if (exists && !S_ISREG(st.st_mode)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }

    // Each disposition becomes open flags, and cases that the flags cannot express are refused
    // here or just below; OPEN_ALWAYS on a missing file, for example, gives O_CREAT and the file
    // is made.
    int flags = 0;
    switch (disposition) {
    case CREATE_NEW:
        if (exists) {
            SetLastError(ERROR_FILE_EXISTS);
            return INVALID_HANDLE_VALUE;
        }
        flags = O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS: flags = O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: flags = 0; break;
    case OPEN_ALWAYS: flags = O_CREAT; break;
    case TRUNCATE_EXISTING: flags = O_TRUNC; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
    }
    if (!exists && (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }

    // The share check comes before anything can truncate the file.
    if (exists && vx::kernel::FileIsOpenWithout(st.st_dev, st.st_ino, access, share_mode)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }

    const bool reads = access & GENERIC_READ, writes = access & GENERIC_WRITE;
    flags |= (reads && writes) ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
    // Truncation is done by ftruncate on the opened descriptor, which needs write access, so a
    // read-only TRUNCATE_EXISTING or CREATE_ALWAYS opens O_RDWR; the handle still records only
    // GENERIC_READ, so WriteFile on it is refused.
    if ((flags & O_TRUNC) && !writes)
        flags = (flags & ~(O_RDONLY | O_WRONLY | O_RDWR)) | O_RDWR;
    const int fd = vx::kernel::OpenRegularFile(path, flags, &st);
    if (fd < 0) {
        // A loop of links was said by the look above: here the name is a
        // link to nothing, and nothing is made through it.
        if (errno == ELOOP && !exists && (flags & O_CREAT))
            SetLastError(ERROR_STOPPED_ON_SYMLINK);
        else
            vx::kernel::SetErrorFromErrno();
        return INVALID_HANDLE_VALUE;
    }
    // st now holds what OpenRegularFile opened (refreshed after truncation), so the handle's
    // identity is that of the file actually open, not that of the earlier look.
    auto *file = new FileHandle(fd, st.st_dev, st.st_ino, access, share_mode);
    // Success still sets the last error: ERROR_ALREADY_EXISTS tells an OPEN_ALWAYS or
    // CREATE_ALWAYS caller that the file was there before, and otherwise an older code is cleared.
    SetLastError((exists && (disposition == OPEN_ALWAYS || disposition == CREATE_ALWAYS)) ? ERROR_ALREADY_EXISTS
                                                                                          : ERROR_SUCCESS);
    return file;
}

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD to_read, LPDWORD read_count, LPOVERLAPPED)
{
    if (read_count)
        *read_count = 0;
    FileHandle *file = vx::kernel::LookupAs<FileHandle>(handle);
    if (!file || !(file->access & GENERIC_READ)) {
        SetLastError(file ? ERROR_ACCESS_DENIED : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    DWORD done = 0;
    auto *out = static_cast<char *>(buffer);
    // Loops because read may return fewer bytes than asked, so a short count comes back only at
    // end of file, where read returns 0; EINTR is retried.
    while (done < to_read) {
        ssize_t n = read(file->fd, out + done, to_read - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            vx::kernel::SetErrorFromErrno();
            if (read_count)
                *read_count = done;
            return FALSE;
        }
        if (n == 0)
            break;
        done += static_cast<DWORD>(n);
    }
    if (read_count)
        *read_count = done;
    return TRUE;
}

BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD to_write, LPDWORD written, LPOVERLAPPED)
{
    if (written)
        *written = 0;
    FileHandle *file = vx::kernel::LookupAs<FileHandle>(handle);
    if (!file || !(file->access & GENERIC_WRITE)) {
        SetLastError(file ? ERROR_ACCESS_DENIED : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    DWORD done = 0;
    auto *in = static_cast<const char *>(buffer);
    // Loops until every byte is out, since write may take fewer; a write of zero bytes counts as
    // failure, so the loop cannot spin, and *written then holds the bytes already written.
    while (done < to_write) {
        ssize_t n = write(file->fd, in + done, to_write - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            vx::kernel::SetErrorFromErrno();
            if (written)
                *written = done;
            return FALSE;
        }
        done += static_cast<DWORD>(n);
    }
    if (written)
        *written = done;
    return TRUE;
}

DWORD SetFilePointer(HANDLE handle, LONG distance, PLONG distance_high, DWORD method)
{
    FileHandle *file = vx::kernel::LookupAs<FileHandle>(handle);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_SET_FILE_POINTER;
    }
    // With distance_high the two halves form one signed 64-bit offset: high 1 and low 0 give
    // 4294967296. Without it, distance alone is sign-extended, so -10 from FILE_END means ten
    // bytes before the end.
    int64_t offset = distance_high ? (static_cast<int64_t>(*distance_high) << 32) | static_cast<uint32_t>(distance)
                                   : static_cast<int64_t>(distance);
    int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
    if (whence < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    off_t position = lseek(file->fd, static_cast<off_t>(offset), whence);
    if (position < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    if (distance_high)
        *distance_high = static_cast<LONG>(static_cast<uint64_t>(position) >> 32);
    // A low part of 0xFFFFFFFF equals INVALID_SET_FILE_POINTER; clearing the last error lets the
    // caller tell that position from a failure.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(position);
}

BOOL SetEndOfFile(HANDLE handle)
{
    FileHandle *file = vx::kernel::LookupAs<FileHandle>(handle);
    if (!file || !(file->access & GENERIC_WRITE)) {
        SetLastError(file ? ERROR_ACCESS_DENIED : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The file is cut, or extended, to the current position, found by seeking 0 from it.
    off_t position = lseek(file->fd, 0, SEEK_CUR);
    if (position < 0 || ftruncate(file->fd, position) != 0) {
        vx::kernel::SetErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

DWORD GetFileSize(HANDLE handle, LPDWORD size_high)
{
    FileHandle *file = vx::kernel::LookupAs<FileHandle>(handle);
    struct stat st;
    if (!file || fstat(file->fd, &st) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    // Split at 32 bits: a file of 0x140000000 bytes gives 1 in *size_high and 0x40000000 as the
    // result; without size_high only the low part comes back.
    if (size_high)
        *size_high = static_cast<DWORD>(static_cast<uint64_t>(st.st_size) >> 32);
    return static_cast<DWORD>(st.st_size);
}

DWORD GetFileAttributesA(LPCSTR name)
{
    struct stat st;
    if (!name || !*name) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    if (stat(vx::kernel::NativePath(name).c_str(), &st) != 0) {
        vx::kernel::SetErrorFromErrno();
        return INVALID_FILE_ATTRIBUTES;
    }
    // stat follows links, so a link reports as what it leads to; anything neither a directory nor
    // a regular file, a FIFO or socket included, reports as a device.
    return S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY
           : S_ISREG(st.st_mode) ? FILE_ATTRIBUTE_NORMAL
                                 : FILE_ATTRIBUTE_DEVICE;
}

BOOL DeleteFileA(LPCSTR name)
{
    // A null name becomes an empty path, which stat rejects with ENOENT, so the result is
    // ERROR_FILE_NOT_FOUND.
    const std::string path = vx::kernel::NativePath(name);
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        vx::kernel::SetErrorFromErrno();
        return FALSE;
    }
    if (S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // An open handle without FILE_SHARE_DELETE keeps the file in place.
    if (vx::kernel::FileBlocksDeletion(st.st_dev, st.st_ino)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    if (unlink(path.c_str()) != 0) {
        vx::kernel::SetErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE handle)
{
    FileHandle *file = vx::kernel::LookupAs<FileHandle>(handle);
    if (!file || !(file->access & GENERIC_WRITE)) {
        SetLastError(file ? ERROR_ACCESS_DENIED : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (fsync(file->fd) != 0) {
        vx::kernel::SetErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

BOOL MoveFileExA(LPCSTR existing, LPCSTR new_name, DWORD flags)
{
    if (!existing || !*existing || !new_name || !*new_name) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    const std::string from = vx::kernel::NativePath(existing);
    const std::string to = vx::kernel::NativePath(new_name);
    struct stat st;
    // lstat looks at the name itself, so a symbolic link is checked and moved as the link, not as
    // its target.
    if (lstat(from.c_str(), &st) != 0) {
        vx::kernel::SetErrorFromErrno();
        return FALSE;
    }
    if (vx::kernel::FileBlocksDeletion(st.st_dev, st.st_ino)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    // The target's lstat result replaces st, so the deletion check below is on what the new name
    // holds now.
    if (lstat(to.c_str(), &st) == 0) {
        if (!(flags & MOVEFILE_REPLACE_EXISTING)) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return FALSE;
        }
        // Only a file (or a link to one) gives way: a directory, FIFO or
        // device in its place stays.
        struct stat target;
        if (stat(to.c_str(), &target) == 0 && !S_ISREG(target.st_mode)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // An open handle without FILE_SHARE_DELETE keeps the file in place.
        if (vx::kernel::FileBlocksDeletion(st.st_dev, st.st_ino)) {
            SetLastError(ERROR_SHARING_VIOLATION);
            return FALSE;
        }
    }
    // rename replaces an existing target in one step, so the new name never goes missing between
    // the old file and the moved one.
    if (rename(from.c_str(), to.c_str()) != 0) {
        vx::kernel::SetErrorFromErrno();
        return FALSE;
    }
    if (flags & MOVEFILE_WRITE_THROUGH) {
        // The new name itself lasts once its directory is on the disk. The
        // file is moved all the same where the directory cannot be synced
        // (one this user may write but not read): the move succeeded.
        const size_t slash = to.find_last_of('/');
        // The directory of the new name: "save/a.dat" gives "save", "/a.dat" gives "/", and a bare
        // "a.dat" gives ".".
        const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : to.substr(0, slash);
        const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            fsync(fd);
            close(fd);
        }
    }
    return TRUE;
}
