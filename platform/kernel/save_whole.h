// A file written whole, as fopen(path, "wb") writes it, that a save cut
// short never leaves half written. The rule, each clause with the step
// that keeps it:
// 1. The bytes go to the file "wb" opens, the last links followed; one "wb" cannot open stays (WriteTarget, SaveWhole).
// 2. A new file has a name only its save made (O_EXCL, never through a link) and is locked (MakeNewFile).
// 3. It takes the name once whole and on disk (Replace, SaveWhole); where no file was, only while none is (GiveName).
// 4. It replaces only a file of one name, the saver's own, once it shows all the old one shows (SaveWhole, Replace).
// 5. A file shows its owner, group, mode, inode flags, and each extended attribute with its value (Shown).
// 6. Anywhere else, a refused rename too (a file mounted there), the bytes go into the file as "wb" writes (SaveWhole).
// 7. A save removes only its own files and what the saver's killed saves left, of any mode (RemoveLeftovers).
//
// Clause 4 counts what the new file shows after the system's own copies
// (libacl's perm_copy_fd, libattr's attr_copy_fd, which skips what
// /etc/xattr.conf says is not to be copied), not what they promise: an
// attribute they leave out, a flag they do not carry, a group the saver is
// not in keep the file where it is. Clause 7's files are those of a save's
// name, the saver's, of one name, that no live save holds locked, looked
// at again once this save holds their lock.
#pragma once

#include <string>

namespace vx::kernel {

// Makes `bytes` the whole content of the file fopen(native_path, "wb")
// writes, by the rule above. True when that file holds them; false, with
// errno, when "wb" could not open it (it is left as it is) or the bytes
// could not be written (a file replaced whole is then as it was).
bool SaveWhole(const std::string &native_path, const std::string &bytes);

} // namespace vx::kernel
