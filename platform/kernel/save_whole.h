// A file written whole, as fopen(path, "wb") writes it, that a save cut
// short never leaves half written.
//
// The rule: the bytes go where "wb" writes, through the links of the
// path's last name to the file they lead to, and only into a file "wb"
// could open for writing; anything else is left as it is. They go into a
// new file that takes the old one's name only once it is whole, and only
// where that new file can be the same file the old one was: a file of one
// name, the saver's own, whose group, mode, access list and extended
// attributes the system's own copy carries over to the new file (libacl's
// perm_copy_fd, libattr's attr_copy_fd, which skips what /etc/xattr.conf
// says is not to be copied). Everywhere else (a second name, another
// user's file, a group the saver is not in, a directory he may not write,
// anything that does not carry over) they are written into the file
// itself, as "wb" writes them. The new file has no name until it is whole
// (O_TMPFILE); where the file system has no unnamed files, and for the
// moment between its first name and the rename, it has a name only its
// save made (O_EXCL, never through a link) and is locked. A save removes
// no file but its own and those of the saver's own killed saves: names of
// that form, of the saver's files with one name, that no live save holds.
#pragma once

#include <string>

namespace vx::kernel {

// Makes `bytes` the whole content of the file fopen(native_path, "wb")
// writes, by the rule above. True when that file holds them; false, with
// errno, when "wb" could not open it (it is left as it is) or the bytes
// could not be written (a file replaced whole is then as it was).
bool SaveWhole(const std::string &native_path, const std::string &bytes);

} // namespace vx::kernel
