// A file replaced by a new one in one step, as WriteWholeFileA and
// ReplaceFileA do it: the new file, made in the old one's directory, takes
// the old one's owner, group, access list and permission bits, is brought
// to disk and is renamed over the old one. A symbolic link stays a link:
// the file it leads to in the end is the one replaced. A file of more than
// one hard link is split from its other names, which keep the old contents:
// the price of a rename, which never shows the file half written as a
// write in place would (the whole-file writer writes a text of other links
// in place, where it reads whole at every moment).
#pragma once

#include <sys/stat.h>

#include <string>

namespace plat {

struct ReplacedFile {
  std::string path;      // where the name leads through every symbolic link
  bool exists = false;   // no: a new file (a dangling link's target, say)
  struct stat status{};  // the old file's, when it exists
};

// The file a resolved name leads to, also one that does not exist yet. 0, or
// the errno that refuses it: that of a link that cannot be read, ELOOP for
// links that do not end, EISDIR for a directory, EACCES for a read-only file
// (its owner may not write it) and for what is no plain file (a device such
// as /dev/null, a pipe, a socket: a rename would put a plain file in its
// place).
int findReplaced(const std::string& name, ReplacedFile* file);

// The permission bits to make the new file with (open's, the umask taken
// off): for a file that exists, the bits of its owner alone, so that nobody
// else opens the new file before it has the old one's owner and bits (a
// descriptor opened then would go on reading it); 0666 for a new file.
mode_t newFileBits(const ReplacedFile& file);

// Puts the new file `from`, open as fd, in the place of `file`: gives it the
// old file's owner and group where the process may (a group it may not give
// gets no more than every other user), then its POSIX access list (the
// named users and groups it lets in, its mask: where the group was not
// given, the group's entry too gets no more than every other user; a list
// the directory gave the new file is taken off where the old file had
// none) and its permission bits (those of the group the list's mask, as
// the list sets them: never the group's own rights widened to it), brings
// it to disk, closes fd, renames it over the old file (the test API's
// "rename" faults) and brings the directory's names to disk. Where the file
// system refuses to change the bits (the test API's "fchmod" faults), the
// new file goes on with the bits it has if they are no wider than the old
// file's (it was made with its owner's), said once in the process as a
// notice; wider ones fail. Where the list cannot be read or given (a file
// system that keeps none, a process that may not set it: the test API's
// "access list" faults), nothing is renamed: ERROR_ACCESS_LIST_NOT_KEPT,
// whose text (FormatMessageA, whyListNotKept) says why. fd is closed
// whatever happens. 0, or the errno of the step that failed: before the
// rename `from` then stays where it is; a failed sync of the directory
// comes after it, the file in place, and gives ERROR_FILE_NOT_SYNCED.
int putInPlace(int fd, const std::string& from, const ReplacedFile& file);

// Why the calling thread's last putInPlace or readyToPut gave
// ERROR_ACCESS_LIST_NOT_KEPT: "its access list could not be given to a new
// file" and the system's reason.
std::string whyListNotKept();

// putInPlace in two steps, for a writer that looks at the old file between
// them: readyToPut gives the new file its owner, access list and bits,
// brings it to disk and closes fd (whatever happens); putOver renames it
// over the old file and brings the directory's names to disk. Each gives 0
// or putInPlace's errors.
int readyToPut(int fd, const ReplacedFile& file);
int putOver(const std::string& from, const ReplacedFile& file);

}  // namespace plat
