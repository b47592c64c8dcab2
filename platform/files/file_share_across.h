// Share modes between processes. An open with read or write access marks its
// file with open-file-description locks on a few bytes far past any data
// (byte locks neither change the file nor stop its reads and writes): one
// byte for each access it uses and one for each access it does not share.
// Another process's open tests the bytes that clash with its own access and
// sharing; a mark someone else holds there is a clash. The marks are taken
// through a descriptor of their own, so they last as long as the claim that
// owns it, and end with the process whatever way it ends (a process forked
// without exec gives its copies up at once: see file_share.cpp).
//
// Only marks count: an open-file-description lock that lies within the
// marked bytes. Other programs lock whole files (lockf, fcntl with length 0,
// flock over NFS), and such a lock covers the marked bytes too; as the system
// names only one of the locks over a byte, a mark under such a lock is looked
// for in its table of locks (/proc/locks), read once for an open that needs
// it (once more to confirm a refusal) and no further than a cap. The table
// names files by the device of their file system, taken from the list of
// mounts for the descriptor's mount: on btrfs that is not the device stat
// gives (each tree has one of its own).
//
// Marking is best effort: a file that is not a regular one, or that cannot
// be opened again for reading (a write-only file), or a file system without
// byte locks, or a file another program holds an exclusive lock on (no byte
// of it can be locked then), gets no marks and is shared as far as this
// process knows.
#pragma once

#include <sys/types.h>

#include <array>
#include <climits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win_types.h"

namespace plat {

// Takes the marks of an open with `access` (GENERIC_READ and/or
// GENERIC_WRITE) that shares `share` on the file open on fd. False when a
// mark of another open clashes: then nothing stays marked. Otherwise *marks
// is the descriptor that holds the marks (close it to give them up), or -1
// when none could be made or the open has no access.
bool takeShareMarks(int fd, DWORD access, DWORD share, int* marks);

// True when the file at the (resolved) path bears the marks of an open with
// read or write access, whichever process holds it (a link is not followed).
bool shareMarksHeld(const std::string& path);

// The marked bytes: the four from kFirstMark on (reads, writes, reads kept
// from others, writes kept from others).
inline constexpr long long kFirstMark = LLONG_MAX - 8;

// Counts the marks that one reading of the system's table of locks (its
// text, /proc/locks) lists on each marked byte of the file `inode` of either
// device (the table's or stat's): the lines of held open-file-description
// locks that lie within the marked bytes (not those of locks waited for).
void marksListed(std::string_view table, dev_t device, dev_t statDevice, ino_t inode, int counts[4]);

// The marks of readings of the table none of which was the same as the one
// before (locks came and went all along): the counts most of them give (a
// reading misses or repeats a line only where the table changed between two
// of its pages, the others are right); of counts given equally often, those
// of more marks (a mark counted twice refuses an open, one missed would let
// through an open that writes over another's). Four counts per reading.
std::array<int, 4> marksOfUnsteadyReadings(const std::vector<std::array<int, 4>>& readings);

}  // namespace plat
