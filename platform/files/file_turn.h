// Turns at a file between the processes of this system: the writers of a
// whole file take turns at it (platform/win_file.h: WriteWholeTextFileA),
// and a write in place keeps readers off it while they read it whole
// (CreateFileA without FILE_SHARE_WRITE). A turn is an open-file-description
// lock on one byte far past any data, just before the share marks
// (file_share_across.h): the writers' on one byte, the readers' on another,
// so that no open's marks and no test of them meets either (the writers that
// may not write the file add an flock of its directory). A turn ends with
// the descriptor that holds it (or its process).
#pragma once

#include <chrono>

namespace plat {

// How long a turn is waited for at most: past it, the taker goes on
// without its turn.
inline constexpr unsigned kTurnWaitMs = 10000;

using TurnClock = std::chrono::steady_clock;

// Takes the writers' turn at the file open on fd, waiting until `until`
// while another writer holds it. A descriptor open for writing holds the
// writers' byte alone; one open for reading only (a writer that may replace
// the file but not write it: another user's file in a directory both may
// write in) shares it with the others of its kind, so that each kind holds
// the other off, and those of the second kind take turns among themselves
// at the file's directory (takeDirectoryTurn). True when taken: false where
// the wait ran out, where another program's lock lies over the byte (one on
// the whole file: not waited for) or the file system has no such locks.
bool takeWritersTurn(int fd, TurnClock::time_point until);

// The turn of a file's writers that may not write it, at its directory open
// on dirFd: an flock of the directory, which needs no write access (a lock
// of this system alone, also over a network file system, and one that
// another program's flock of the directory holds off too). Waits until
// `until` while another holds it. True when taken.
bool takeDirectoryTurn(int dirFd, TurnClock::time_point until);

// A writer in place, holding the writers' turn through fd, keeps readers
// off: waits until `until` while a reader holds its turn, then holds them
// off until fd is closed. True when they are held off.
bool holdReadersOff(int fd, TurnClock::time_point until);

// A reader's turn through fd, open for reading: waits (kTurnWaitMs at most)
// while a writer in place holds readers off, then holds such writers off
// until fd is closed.
bool takeReadersTurn(int fd);

// Whether a writer in place holds readers off the file open on fd now (a
// reader's turn would wait for it).
bool readersHeldOff(int fd);

}  // namespace plat
