// The configuration table: named texts with names compared without case,
// kept in the order they were first added, read from a "name = value" text
// file and written back to it whole.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class cfgCTy;

// What a save keeps of the file it writes over (cfgCTy::saveMerge): called
// with the table about to be written, a copy of the saved one, and the
// pairs the file holds as the save finds it (none where there is no file);
// it may set pairs of the first.
using cfgMergeFn = void (*)(cfgCTy* written, cfgCTy* onFile);

struct cfgEntry {
  char* name;   // spelling of the first addition
  char* value;  // null only until the first value is set
};

class cfgCTy {
 public:
  cfgCTy();
  virtual ~cfgCTy();
  cfgCTy(const cfgCTy&) = delete;
  cfgCTy& operator=(const cfgCTy&) = delete;

  // The entry of that name (ASCII letters compared without case), or null.
  cfgEntry* Find(const char* name);
  // The entry of that name, or a new one without value appended at the end;
  // null when memory runs out.
  cfgEntry* Add(const char* name);
  cfgEntry* SetStr(const char* name, const char* text);
  cfgEntry* SetInt(const char* name, int value);
  // Sets the value only when the entry exists.
  void UpdateInt(const char* name, int value);
  // The value, valid until that entry is next set; "" when missing.
  const char* GetStr(const char* name);
  // atoi of the value; 0 when missing.
  int GetInt(const char* name);

  // Sets every pair of the file, read line by line whatever its size (a
  // UTF-8 byte-order mark before the first line is skipped), as one whole
  // text where a save writes it in place meanwhile (the read waits for it);
  // a later line of a name wins. A file that does not exist reads as empty,
  // and so does one cfgRefusal refuses (a file whose read fails part way
  // keeps what was set before). Malformed lines are
  // skipped, and the first one is raised once the file is read to its end
  // ("Empty variable name" or "Invalid line", error level).
  void Load(const char* fileName);
  // Writes every entry as "name = value" in table order, the whole file in
  // one step (WriteWholeTextFileInTurnA): a failed save leaves the old file
  // as it was, a read-only file is kept, and a symbolic link stays a link,
  // also a dangling one, whose file is written wherever it lies; a file
  // written in place (a shared install) reads as the old table or the new
  // one at every moment, also after a power cut. Comments and malformed
  // lines of the file are not kept. Within the writers' turn at the file the
  // file is read again, and what saveMerge sets in a copy of the table from
  // the pairs read is written with it: two saves of one file at once each
  // see what the other wrote (the table itself stays as it is), and one
  // whose file another save that takes no turn (a copy on another machine)
  // wrote before the table was, reads it again and merges anew. What
  // cfgRefusal refuses is kept too: the table was not read from it. True
  // once the file holds the table; false when it was kept, nothing left
  // beside it and the system's reason as the last error (where refused:
  // ERROR_DIRECTORY_NOT_SUPPORTED for a directory, ERROR_ACCESS_DENIED for
  // what is no plain file, the read's error for one that cannot be read).
  // Nothing is reported: callers say so (cfgSaveFailure).
  bool Save(const char* fileName);

  uint32_t count;
  cfgEntry** entries;
  // Null: the table is written as it stands.
  cfgMergeFn saveMerge = nullptr;
};

// The next pair of an open configuration file, into two 1024-byte buffers: 1
// with a pair, 0 at the end of the file or for a null file. Lines are read
// 1023 bytes at a time; "--" starts a comment; bytes 1 to 32 are blanks. A
// malformed line is skipped and, when *error is still null, its error text is
// stored there.
int cfgParseLine(FILE* file, char* name, char* value, const char** error);

// Why Load reads nothing from the file and Save keeps it as it stands, in
// words that name the file: "'<file>' is not a file but a directory" (or "a
// named pipe", "a socket", "a device": anything but a plain file),
// "'<file>' cannot be read: <the system's text>". "" for a file Load reads,
// and for none at all. Never waits on a pipe, reads no device, and reads a
// plain file through in small pieces, whatever its size.
std::string cfgRefusal(const char* fileName);

// What a failed Save leaves to say, from its last error: cfgRefusal's words
// where it refuses the file, "'<file>' was written, but <why it may not be
// kept>" where the file holds the table but its directory could not be
// brought to disk, or "'<file>' could not be written: <the system's text>".
std::string cfgSaveFailure(const char* fileName, uint32_t lastError);
