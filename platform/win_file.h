// KERNEL32 file services of the engine, implemented over POSIX descriptors.
// Names go through the path resolution of platform/path.h, so Windows paths
// open on a case-sensitive file system. A file handle is a kernel object
// (platform/files/file_object.h); CloseHandle closes every kind of it.
#pragma once

#include "platform/win_types.h"

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u

#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u

#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
// Not a Windows disposition: as CREATE_ALWAYS, but an existing file is taken
// (and emptied) only where its share marks show that no other open holds it
// in a way this open's access and sharing clash with (file_share_across.h:
// where the file can carry the marks); where it cannot carry them (a file
// system without locks, what is no plain file) it is refused with
// ERROR_FILE_EXISTS, as CREATE_NEW refuses it. For a file no other
// process's open may lose, also where share modes cannot be seen.
#define CREATE_ALWAYS_UNHELD 0x20000001

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define INVALID_FILE_ATTRIBUTES (static_cast<DWORD>(-1))

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

#define ERROR_USER_MAPPED_FILE 16   /* EBUSY */
#define ERROR_FILE_EXISTS 17        /* EEXIST */
#define ERROR_DIRECTORY_NOT_SUPPORTED 21  /* EISDIR */
#define ERROR_SHARING_VIOLATION 26  /* ETXTBSY */
#define ERROR_FILE_TOO_LARGE 27     /* EFBIG */
#define ERROR_DEV_NOT_EXIST 6       /* ENXIO: a socket's open, or a device's without its driver */
#define ERROR_NO_MORE_FILES 61      /* ENODATA */

// Security attributes and overlapped I/O are not supported; pass null.
// Share modes hold between all opens of the file, in this process and in
// others (where the file can carry the marks, file_share_across.h): an open
// is refused with ERROR_SHARING_VIOLATION when a handle, mapping or view of
// the file still held does not share the access asked for, or the open does
// not share the access the held one uses. An open for reading that does not
// share writing waits for a text that WriteWholeTextFileA writes in place to
// be written (up to ten seconds), and holds the next such write off while
// the handle is open: it reads the text whole. Emptying a mapped file (CREATE_ALWAYS,
// TRUNCATE_EXISTING) is refused with ERROR_USER_MAPPED_FILE. Fails with
// INVALID_HANDLE_VALUE and the last error; a directory is refused (EISDIR), and
// a socket cannot be opened (ERROR_DEV_NOT_EXIST).
HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD shareMode, LPVOID security, DWORD creation,
                   DWORD attributes, HANDLE templateFile);
// Reads until count bytes or the end of the file; *done gets the count.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, DWORD* done, LPVOID overlapped);
// Writes until count bytes are written or a write fails; *done gets the count.
// Takes the test API's faults ("WriteFile"): such a call writes nothing.
BOOL WriteFile(HANDLE file, LPCVOID data, DWORD count, DWORD* done, LPVOID overlapped);
// 64-bit file pointer; a position before the start fails.
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* newPosition, DWORD method);
BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size);

#define FILE_TYPE_UNKNOWN 0
#define FILE_TYPE_DISK 1
#define FILE_TYPE_CHAR 2
#define FILE_TYPE_PIPE 3
// What the handle reads: FILE_TYPE_DISK for a plain file, FILE_TYPE_CHAR for
// a character device (/dev/null, /dev/zero, a terminal), FILE_TYPE_PIPE for a
// named pipe or a socket; FILE_TYPE_UNKNOWN for a block device (its bytes are
// a disk's, not a file's) with the last error ERROR_SUCCESS, and for a bad
// handle with its last error.
DWORD GetFileType(HANDLE file);
// Cuts (or extends) the file at the current position; refused with
// ERROR_USER_MAPPED_FILE while the file is mapped.
BOOL SetEndOfFile(HANDLE file);
BOOL FlushFileBuffers(HANDLE file);
BOOL CloseHandle(HANDLE object);
// FILE_ATTRIBUTE_DIRECTORY or FILE_ATTRIBUTE_NORMAL, or INVALID_FILE_ATTRIBUTES
// with the last error.
DWORD GetFileAttributesA(LPCSTR name);

// Names. A failed call gives FALSE and the last error.
// Deletes a file; a directory is refused (ERROR_ACCESS_DENIED), and so is a
// file some process holds open (ERROR_SHARING_VIOLATION: no open shares
// deleting).
BOOL DeleteFileA(LPCSTR name);

#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_WRITE_THROUGH 0x00000008u
// Renames a file within its file system. An existing file of the new name is
// replaced in one step with MOVEFILE_REPLACE_EXISTING, and refused
// (ERROR_FILE_EXISTS) without it; a read-only one (its owner may not write
// it) is refused with ERROR_ACCESS_DENIED; moving or replacing a file some
// process holds open, with ERROR_SHARING_VIOLATION. With
// MOVEFILE_WRITE_THROUGH the call returns once the file's data and its new
// name are on disk.
BOOL MoveFileExA(LPCSTR existing, LPCSTR newName, DWORD flags);
// Puts the replacement file in the place of the replaced one in one step; the
// result keeps the replaced file's attributes (here its owner and group, as
// far as the process may give them, its POSIX access list and its permission
// bits; a group it may not give gets no more than every other user), and its
// data and name are on disk when the call returns. Where the replacement
// cannot be given the access list, nothing is replaced:
// ERROR_ACCESS_LIST_NOT_KEPT, whose text (FormatMessageA) says why. The replaced file must exist
// (ERROR_FILE_NOT_FOUND otherwise) and not be read-only, a directory or
// anything but a plain file (ERROR_ACCESS_DENIED). A symbolic link is
// followed: the file it leads to is replaced and the link stays. Other hard
// links of the replaced file keep the old contents. Where the file system
// does not change bits, the replacement keeps its own only when they are no
// wider than the replaced file's (the call fails otherwise). No backup file
// and no flags (pass null and 0).
BOOL ReplaceFileA(LPCSTR replaced, LPCSTR replacement, LPCSTR backup, DWORD flags, LPVOID exclude,
                  LPVOID reserved);

// Not a KERNEL32 call: the layer's one way to write a whole file. The bytes
// go to a new file made in the file's own directory, of a name no user gives
// a file by chance (".<file>.tmp<process id>-<16 random hexadecimal digits>",
// the file's name in it cut short where the whole would be too long), which
// takes the file's place in one step once it is whole and on disk (the file,
// then the directory's names, flushed): the file is never seen half written,
// and a write that fails leaves it as it was with nothing beside it. The
// file is held open with write access meanwhile (sharing reading and
// writing): an open that does not share writing is refused with
// ERROR_SHARING_VIOLATION until the write has ended, so that a reader can
// wait for the new bytes rather than read the old ones. A
// symbolic link stays a link: the file it leads to in the end is written,
// also one that does not exist yet (a dangling link's). A replaced file keeps
// its owner, group, access list and permission bits as ReplaceFileA's does,
// and the new file is never open to more users than the replaced one on its
// way (it is made with the bits of the old file's owner alone); a new one
// gets the bits of CreateFileA's files. Where the file system does not change bits (a FAT
// driver) the new file keeps those it has when they are no wider than the
// old file's (said once as a notice, platform/notice.h). Other hard links of
// a replaced file keep the old contents: the price of a rename, which never
// shows the file half written. A read-only file (its owner may not write it)
// and what is no plain file (a device such as /dev/null, a pipe, a socket: a
// rename would put a plain file in its place) are refused with
// ERROR_ACCESS_DENIED, a directory with ERROR_DIRECTORY_NOT_SUPPORTED. The
// new files of the same file that writes cut short left behind (their
// process has ended and holds no lock on them) are removed; a file system
// without locks writes unlocked. The writers of this system take turns at a
// file that exists (one waits up to ten seconds for another's write to end,
// and for none that another program's lock holds off): each writes the file
// as the one before it left it. Where the directory takes no new file (the
// user may not write in it, or it has no room for one: out of inodes) but
// the file is one the process may write (a shared install's), it is written
// in place (platform/files/file_in_place.h), its room taken first, and that
// is said as a notice: readers may then see it half written (not a text of
// WriteWholeTextFileA), and its other hard links take the new bytes.
// Where that fails too, or there is no file, the last error is
// ERROR_DIRECTORY_TAKES_NO_FILE, whose text (FormatMessageA) names the
// directory (with no room and no file, ENOSPC). A file the process may
// write is written in place so also where its new file cannot take its
// place: the new file's write finds no room (ENOSPC, EDQUOT: the file's own
// blocks may hold the bytes), it cannot be given the file's access list
// (ERROR_ACCESS_LIST_NOT_KEPT; a file written in place keeps its own), or
// the rename is refused (EPERM: another user's file in a sticky directory;
// EBUSY: a file mounted over the directory's, a bind mount; EXDEV,
// EACCES). The new file is removed first; where the write in place fails
// too, the last error is the replacement's. The writers that may replace a file but not write it
// (another user's, in a directory both may write in) take their turns as
// well. Just before the rename the name must still lead to the file as it
// was when the bytes were made (the same file, size and modification time,
// and for a text the same bytes, read anew: a network file system may go on
// showing the old size and time), which a writer that takes no turn (a copy
// of the program on another machine sharing a network directory) may have
// replaced or written meanwhile: else the bytes are made again, from the
// file as it is, a few times at most. The write takes the test API's
// faults of WriteFile; the final rename, those of "rename". FALSE with the
// last error. A failed sync of the directory after the rename fails with
// ERROR_FILE_NOT_SYNCED: the file then holds the new bytes, but a crash of
// the system may still undo the rename.
#define ERROR_DIRECTORY_TAKES_NO_FILE 0x20000003u /* an application-defined code (bit 29) */
#define ERROR_FILE_NOT_SYNCED 0x20000004u         /* an application-defined code (bit 29) */
#define ERROR_ACCESS_LIST_NOT_KEPT 0x20000005u    /* an application-defined code (bit 29) */
BOOL WriteWholeFileA(LPCSTR name, LPCVOID data, DWORD count);
// As WriteWholeFileA, for a text of lines whose format starts a comment
// with `comment`, lets a later line win over an earlier one of the same name
// and ends what a line says at a zero byte (null: as WriteWholeFileA).
// Written in place, the file reads at every moment as the old text or the
// new one: to this system's readers that do not share writing (CreateFileA),
// to a writer cut short, and after a power cut (where the lines that change
// fit in some 500 bytes; more may read part old, part new, each line whole).
// It then keeps the new text with a comment line of blanks where its lines
// meet a 512-byte boundary. A text of more than one hard link is written in
// place where the process may write it, so that its other links read the
// new text too (said as a notice).
BOOL WriteWholeTextFileA(LPCSTR name, LPCVOID data, DWORD count, LPCSTR comment);
// The text that WriteWholeTextFileInTurnA writes: the whole new text, and
// the lines that, after the file's text as it stands, read as the new one
// (those that change or add a name's line), or null where not known.
struct WHOLE_TEXT {
  LPCSTR text;
  DWORD count;
  LPCSTR changes;
  DWORD changesCount;
};
// Makes the text to write, within the writers' turn at the file: the file
// holds what the writer before left, and no other writer of this system
// writes it until the text is written. FALSE, with the last error set,
// writes nothing. The texts stay the caller's until the write returns, or
// until it is called again: where the file changed before the text was
// written (another program's write), it makes it anew, from the file as
// it is then.
typedef BOOL (*WHOLE_TEXT_MAKER)(LPVOID context, WHOLE_TEXT* text);
// As WriteWholeTextFileA, with the text `make` makes once the writers' turn
// is taken: what it reads of the file then, it writes over with nothing of
// another writer's between (a writer that ran out of time for its turn, and
// another program's, aside; one that takes no turn and writes the file
// after `make` read it has it read again). FALSE with the last error:
// `make`'s, or the write's.
BOOL WriteWholeTextFileInTurnA(LPCSTR name, LPCSTR comment, WHOLE_TEXT_MAKER make, LPVOID context);

// Directory searches.
struct FILETIME {
  DWORD dwLowDateTime;  // 100-nanosecond intervals since 1 January 1601 (UTC)
  DWORD dwHighDateTime;
};
struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;  // the status change time on this platform
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;  // 0 for a directory
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];  // empty: there are no short names
};
// Starts a search of the directory the pattern names: its last component may
// hold '*' (any run of characters) and '?' (one character), compared without
// case, and a name without a dot matches as if it ended in one ("*.*" matches
// every name). The directory is resolved like every path. Entries come in the
// directory's own order, "." and ".." included; their attributes are
// FILE_ATTRIBUTE_DIRECTORY or FILE_ATTRIBUTE_ARCHIVE, with
// FILE_ATTRIBUTE_READONLY when the owner may not write. Returns the search
// handle with the first match in *data, or INVALID_HANDLE_VALUE with
// ERROR_FILE_NOT_FOUND when nothing matches (or the directory's own error).
HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* data);
// The next match; FALSE with ERROR_NO_MORE_FILES after the last.
BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE find);
