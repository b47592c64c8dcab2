// The configuration table and its file.
#include "engine/cfg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "base/err.h"
#include "base/mem.h"
#include "base/str.h"
#include "platform/win32.h"

namespace {

constexpr size_t kLineSize = 1024;

struct MemFree {
  void operator()(void* p) const { memHooks.free(p); }
};

struct HandleClose {
  void operator()(HANDLE h) const { CloseHandle(h); }
};
using HandlePtr = std::unique_ptr<void, HandleClose>;

bool isBlank(char c) {
  auto u = static_cast<unsigned char>(c);
  return u >= 1 && u <= 32;
}

bool sameName(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
    if (x == 0) return true;
  }
}

void copyText(char* out, const char* from, size_t length) {
  std::memcpy(out, from, length);
  out[length] = '\0';
}

// One line as read (1023 bytes at most; a zero byte ends it): true with its
// pair in the buffers. False for a line without one; a malformed line's
// error text is stored in *error when that is still null.
bool parsePair(const char* line, char* name, char* value, const char** error) {
  enum { BeforeName, InName, AfterEquals, InValue } state = BeforeName;
  const char* nameStart = nullptr;
  size_t nameLength = 0;
  const char* valueStart = nullptr;
  const char* p = line;
  const char* bad = nullptr;
  for (; *p && !(p[0] == '-' && p[1] == '-') && !bad; ++p) {
    switch (state) {
      case BeforeName:
        if (isBlank(*p)) break;
        if (*p == '=') {
          bad = "Empty variable name";
          break;
        }
        nameStart = p;
        state = InName;
        break;
      case InName:
        if (*p != '=') break;
        nameLength = static_cast<size_t>(p - nameStart);
        while (nameLength > 0 && isBlank(nameStart[nameLength - 1])) --nameLength;
        state = AfterEquals;
        break;
      case AfterEquals:
        if (isBlank(*p)) break;
        valueStart = p;
        state = InValue;
        break;
      case InValue:
        break;
    }
  }
  if (!bad && state == InName) bad = "Invalid line";
  if (bad) {
    // The rest of the file is still read; the caller reports the first.
    if (error && !*error) *error = bad;
    return false;
  }
  if (state == BeforeName) return false;
  copyText(name, nameStart, nameLength);
  size_t valueLength = 0;
  if (state == InValue) {
    valueLength = static_cast<size_t>(p - valueStart);
    while (valueLength > 0 && isBlank(valueStart[valueLength - 1])) --valueLength;
  }
  copyText(value, valueStart ? valueStart : "", valueLength);
  return true;
}

std::string quoted(const char* fileName) { return std::string("'") + (fileName ? fileName : "") + "'"; }

std::string notAFile(const char* fileName, const char* but) { return quoted(fileName) + " is not a file but " + but; }

std::string systemWords(DWORD code) {
  char text[256];
  return errSystemText(code, text, sizeof text);
}

// The mark an editor may put before the first line of a UTF-8 text.
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr size_t kMarkSize = sizeof kByteOrderMark - 1;

// How a read shares the file: a reader of the table shares no writing, and
// so reads a table a save writes in place whole (the open waits for it); a
// look that only tells whether the file can be read, and the save's own
// read within its turn, share it.
enum class Sharing { Reader, Writers };

// A save holds the file open for writing until its new table has taken the
// old one's place: a reader waits that long, kSaveWaitMs at most on the
// clock (an open itself may wait for a save's turn), looking again every
// kSaveLookMs.
constexpr DWORD kSaveWaitMs = 10000;
constexpr DWORD kSaveLookMs = 20;

// Reads the file through, line by line as fgets reads them (up to and with
// the line break, 1023 bytes at most), each to `line` unless it is null; a
// byte-order mark before the first line is no part of it. "" when read (or
// when there is no file, which reads as empty), else cfgRefusal's words and,
// in *why, the last error a save refused for it leaves. A reader's open
// waits for a save under way (kSaveWaitMs at most) and for its reader's turn
// at a save in place, and what is no plain file is not read.
std::string readLines(const char* fileName, DWORD* why, Sharing sharing,
                      const std::function<void(const char*)>& line) {
  HANDLE opened = INVALID_HANDLE_VALUE;
  if (sharing == Sharing::Reader) {
    const DWORD began = timeGetTime();
    for (;;) {
      opened = CreateFileA(fileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
      if (opened != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION) break;
      // Another open holds it for writing longer than a save does (an
      // editor, say): read as it stands.
      if (timeGetTime() - began >= kSaveWaitMs) {
        sharing = Sharing::Writers;
        break;
      }
      Sleep(kSaveLookMs);
    }
  }
  if (sharing == Sharing::Writers)
    opened = CreateFileA(fileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  HandlePtr file(opened);
  if (file.get() == INVALID_HANDLE_VALUE) {
    file.release();
    *why = GetLastError();
    if (*why == ERROR_FILE_NOT_FOUND) return "";
    if (*why == ERROR_DIRECTORY_NOT_SUPPORTED) return notAFile(fileName, "a directory");
    if (*why == ERROR_DEV_NOT_EXIST) {
      *why = ERROR_ACCESS_DENIED;  // as the whole-file writer refuses what is no plain file
      return notAFile(fileName, "a socket");
    }
    return quoted(fileName) + " cannot be read: " + systemWords(*why);
  }
  *why = ERROR_ACCESS_DENIED;
  switch (GetFileType(file.get())) {
    case FILE_TYPE_DISK: break;
    case FILE_TYPE_PIPE: return notAFile(fileName, "a named pipe");
    default: return notAFile(fileName, "a device");
  }
  char chunk[16384], held[kLineSize];
  size_t length = 0;
  bool first = true;  // the first line's first bytes may be the mark
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr)) {
      *why = GetLastError();
      return quoted(fileName) + " cannot be read: " + systemWords(*why);
    }
    if (got == 0) break;
    for (DWORD i = 0; i < got; ++i) {
      held[length++] = chunk[i];
      if (first && length == kMarkSize) {
        first = false;
        if (std::memcmp(held, kByteOrderMark, kMarkSize) == 0) {
          length = 0;
          continue;
        }
      }
      if (chunk[i] != '\n' && length < kLineSize - 1) continue;
      first = false;
      held[length] = '\0';
      if (line) line(held);
      length = 0;
    }
  }
  held[length] = '\0';
  if (length > 0 && line) line(held);
  return "";
}

// Every pair of the file set in the table; the first malformed line's error
// text, or null. Nothing is set from a file cfgRefusal refuses, except where
// its read fails part way.
const char* loadPairs(cfgCTy* table, const char* fileName) {
  DWORD why;
  char name[kLineSize], value[kLineSize];
  const char* error = nullptr;
  const std::string refused = readLines(fileName, &why, Sharing::Reader, [&](const char* line) {
    if (parsePair(line, name, value, &error)) table->SetStr(name, value);
  });
  return refused.empty() ? error : nullptr;
}

std::string pairLine(const char* name, const char* value) {
  return std::string(name).append(" = ").append(value ? value : "").append("\n");
}

// A save's text, made within the writers' turn at the file.
struct SavedText {
  cfgCTy* table;
  const char* fileName;
  std::string text;     // the table as written
  std::string changes;  // its lines whose pair the file does not hold
};

// The table to write: a copy of the saved one, with what its saveMerge sets
// from the pairs the file holds now (made anew where the file changed
// before it was written). FALSE with the last error where the file is
// refused or memory runs out.
BOOL makeSavedText(LPVOID context, WHOLE_TEXT* out) {
  auto& saved = *static_cast<SavedText*>(context);
  saved.text.clear();
  saved.changes.clear();
  cfgCTy onFile, written;
  char name[kLineSize], value[kLineSize];
  const char* malformed = nullptr;  // passed by, as a load passes it by
  DWORD why;
  const std::string refused = readLines(saved.fileName, &why, Sharing::Writers, [&](const char* line) {
    if (parsePair(line, name, value, &malformed)) onFile.SetStr(name, value);
  });
  if (!refused.empty()) {
    SetLastError(why);
    return FALSE;
  }
  for (uint32_t i = 0; i < saved.table->count; ++i) {
    const cfgEntry* e = saved.table->entries[i];
    const cfgEntry* copy = written.SetStr(e->name, e->value ? e->value : "");
    if (!copy || !copy->value) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
  }
  if (saved.table->saveMerge) saved.table->saveMerge(&written, &onFile);
  for (uint32_t i = 0; i < written.count; ++i) {
    const cfgEntry* e = written.entries[i];
    const std::string line = pairLine(e->name, e->value);
    saved.text += line;
    const cfgEntry* held = onFile.Find(e->name);
    if (!held || std::strcmp(held->value ? held->value : "", e->value ? e->value : "") != 0) saved.changes += line;
  }
  out->text = saved.text.data();
  out->count = static_cast<DWORD>(saved.text.size());
  out->changes = saved.changes.data();
  out->changesCount = static_cast<DWORD>(saved.changes.size());
  return TRUE;
}

}  // namespace

int cfgParseLine(FILE* file, char* name, char* value, const char** error) {
  if (!file) return 0;
  char line[kLineSize];
  while (std::fgets(line, sizeof line, file))
    if (parsePair(line, name, value, error)) return 1;
  return 0;
}

cfgCTy::cfgCTy() : count(0), entries(nullptr) {}

cfgCTy::~cfgCTy() {
  for (uint32_t i = 0; i < count; ++i) {
    memHooks.free(entries[i]->name);
    memHooks.free(entries[i]->value);
    memHooks.free(entries[i]);
  }
  memHooks.free(entries);
}

cfgEntry* cfgCTy::Find(const char* name) {
  if (!name) return nullptr;
  for (uint32_t i = 0; i < count; ++i)
    if (sameName(entries[i]->name, name)) return entries[i];
  return nullptr;
}

cfgEntry* cfgCTy::Add(const char* name) {
  if (cfgEntry* e = Find(name)) return e;
  if (!name) return nullptr;
  // Each step either completes or leaves the table as it was.
  auto grown = static_cast<cfgEntry**>(memRealloc(entries, (count + 1) * sizeof(cfgEntry*)));
  if (!grown) return nullptr;
  entries = grown;
  std::unique_ptr<char, MemFree> copy(strDup(name));
  if (!copy) return nullptr;
  auto* e = static_cast<cfgEntry*>(memAlloc(sizeof(cfgEntry)));
  if (!e) return nullptr;
  e->name = copy.release();
  e->value = nullptr;
  entries[count++] = e;
  return e;
}

cfgEntry* cfgCTy::SetStr(const char* name, const char* text) {
  cfgEntry* e = Add(name);
  if (!e) return nullptr;
  char* copy = strDup(text ? text : "");
  if (!copy) return e;  // out of memory: the old value stays
  memHooks.free(e->value);
  e->value = copy;
  return e;
}

cfgEntry* cfgCTy::SetInt(const char* name, int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  return SetStr(name, text);
}

void cfgCTy::UpdateInt(const char* name, int value) {
  if (Find(name)) SetInt(name, value);
}

const char* cfgCTy::GetStr(const char* name) {
  cfgEntry* e = Find(name);
  return e && e->value ? e->value : "";
}

int cfgCTy::GetInt(const char* name) { return std::atoi(GetStr(name)); }

void cfgCTy::Load(const char* fileName) {
  // Read whole before anything is raised: the raise may leave by a jump.
  const char* error = fileName ? loadPairs(this, fileName) : nullptr;
  if (error && errPrintf(ERR_LEVEL_ERROR, error) == ERR_OUTCOME_RETRY) DebugBreak();
}

bool cfgCTy::Save(const char* fileName) {
  if (!fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // What the table could not be read from is kept: it may hold what the
  // player would lose (the file is read again within the writers' turn).
  SavedText saved{this, fileName, {}, {}};
  return WriteWholeTextFileInTurnA(fileName, "--", makeSavedText, &saved) != FALSE;
}

std::string cfgRefusal(const char* fileName) {
  DWORD why;
  return fileName ? readLines(fileName, &why, Sharing::Writers, nullptr) : "";
}

std::string cfgSaveFailure(const char* fileName, uint32_t lastError) {
  if (std::string refused = cfgRefusal(fileName); !refused.empty()) return refused;
  if (lastError == ERROR_DIRECTORY_NOT_SUPPORTED) return notAFile(fileName, "a directory");
  if (lastError == ERROR_FILE_NOT_SYNCED) return quoted(fileName) + " was written, but " + systemWords(lastError);
  return quoted(fileName) + " could not be written: " + systemWords(lastError);
}
