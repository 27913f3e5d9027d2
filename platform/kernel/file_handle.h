// An open file: its descriptor, identity and the access and share modes
// it was opened with.
#pragma once

#include <sys/types.h>

#include "kernel/kernel_object.h"

namespace vx::kernel {

class FileHandle : public KernelObject {
public:
    FileHandle(int descriptor, dev_t dev, ino_t ino, DWORD access_mode, DWORD share_mode);
    ~FileHandle() override;

    const int fd;
    const dev_t device;
    const ino_t inode;
    const DWORD access;
    const DWORD share;
};

// Whether an open handle of this file refuses an open with access/share.
bool FileIsOpenWithout(dev_t device, ino_t inode, DWORD access, DWORD share);

// Whether an open handle of this file was opened without FILE_SHARE_DELETE.
bool FileBlocksDeletion(dev_t device, ino_t inode);

// Sets the last error from errno and returns it.
DWORD SetErrorFromErrno();

} // namespace vx::kernel
