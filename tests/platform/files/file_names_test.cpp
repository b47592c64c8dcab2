// Deleting, moving and replacing files, and directory searches.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "platform/win32.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Collects every name FindFirstFileA and FindNextFileA give for a pattern into a set, so that
// comparisons ignore order. A failed first call returns an empty set, which looks the same as a
// search that matched nothing.
std::set<std::string> search(const std::string& pattern) {
  std::set<std::string> names;
  WIN32_FIND_DATAA d;
  HANDLE find = FindFirstFileA(pattern.c_str(), &d);
  if (find == INVALID_HANDLE_VALUE) return names;
  // A do-while is used because FindFirstFileA has already filled d with the first entry; the loop
  // ends when FindNextFileA fails.
  do names.insert(d.cFileName);
  while (FindNextFileA(find, &d));
  // Checks that the loop stopped because the listing ran out, not because of some other error.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(find));
  return names;
}

TEST(DirectorySearch, PatternsMatchWithoutCaseInAResolvedDirectory) {
  TempDir tmp;
  fs::create_directories(tmp.path / "Data" / "Sub");
  for (const char* name : {"A.txt", "b.TXT", "c.bin", "noext", "ab.bin.txt"}) writeBytes(tmp.file("Data/") + name, "x");
  // The directory was made as "Data" but is named here as "DATA", with backslashes, so every
  // pattern also tests that the directory resolves without case.
  const std::string dir = tmp.path.string() + "\\DATA\\";
  const std::set<std::string> all = {".", "..", "A.txt", "b.TXT", "c.bin", "noext", "ab.bin.txt", "Sub"};
  struct {
    const char* pattern;
    std::set<std::string> names;
  } cases[] = {
      {"*.*", all},
      {"*", all},
      {"*.TXT", {"A.txt", "b.TXT", "ab.bin.txt"}},
      {"?.bin", {"c.bin"}},
      {"a*", {"A.txt", "ab.bin.txt"}},
      {"*.", {".", "..", "noext", "Sub"}},  // a name without a dot ends in one
      {"NOEXT", {"noext"}},
      {"*.wav", {}},
  };
  // Streaming the pattern names which case failed.
  for (const auto& c : cases) EXPECT_EQ(search(dir + c.pattern), c.names) << c.pattern;

  // Nothing matching, no directory, a file as directory, no pattern.
  for (const std::string& pattern : {dir + "*.wav", dir + "missing\\*.*", dir + "c.bin\\*.*", dir}) {
    WIN32_FIND_DATAA d;
    // Clears the last error, so the check below proves that the failed call set an error of its
    // own.
    SetLastError(0);
    EXPECT_EQ(FindFirstFileA(pattern.c_str(), &d), INVALID_HANDLE_VALUE) << pattern;
    EXPECT_NE(GetLastError(), 0u) << pattern;
  }
  WIN32_FIND_DATAA d;
  EXPECT_FALSE(FindNextFileA(INVALID_HANDLE_VALUE, &d));
  EXPECT_FALSE(FindClose(nullptr));
  // Checks only the error left by FindClose(nullptr), the latest call.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(DirectorySearch, EntriesCarryAttributesSizeAndTimes) {
  TempDir tmp;
  fs::create_directory(tmp.path / "dir");
  writeBytes(tmp.file("big"), std::string(5000, 'b'));
  writeBytes(tmp.file("locked"), "r");
  // Owner read only, so the find data must add READONLY to ARCHIVE; the directory gets DIRECTORY
  // alone, with size 0.
  fs::permissions(tmp.file("locked"), fs::perms::owner_read);
  struct {
    const char* name;
    DWORD attributes;
    DWORD size;
  } cases[] = {
      {"dir", FILE_ATTRIBUTE_DIRECTORY, 0},
      {"big", FILE_ATTRIBUTE_ARCHIVE, 5000},
      {"locked", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY, 1},
  };
  for (const auto& c : cases) {
    WIN32_FIND_DATAA d;
    HANDLE find = FindFirstFileA(tmp.file(c.name).c_str(), &d);
    ASSERT_NE(find, INVALID_HANDLE_VALUE) << c.name;
    EXPECT_STREQ(d.cFileName, c.name);
    EXPECT_EQ(d.dwFileAttributes, c.attributes) << c.name;
    EXPECT_EQ(d.nFileSizeLow, c.size) << c.name;
    EXPECT_EQ(d.nFileSizeHigh, 0u);
    struct stat st;
    ASSERT_EQ(stat(tmp.file(c.name).c_str(), &st), 0);
    const uint64_t write = (uint64_t{d.ftLastWriteTime.dwHighDateTime} << 32) | d.ftLastWriteTime.dwLowDateTime;
    // FILETIME counts 100-nanosecond ticks from its own epoch, so the expected value is the epoch
    // offset plus seconds × 10,000,000 plus nanoseconds / 100. For example, tv_nsec 1,234,567 adds
    // 12,345 ticks, since the division truncates.
    EXPECT_EQ(write, 116444736000000000u + uint64_t(st.st_mtim.tv_sec) * 10000000u + uint64_t(st.st_mtim.tv_nsec) / 100)
        << c.name;
    EXPECT_FALSE(FindNextFileA(find, &d));
    FindClose(find);
  }
}

TEST(FileNames, MoveReplaceAndDelete) {
  TempDir tmp;
  fs::create_directory(tmp.path / "Dir");
  const std::string a = tmp.file("a"), b = tmp.file("Dir/b");
  // Restores a holding "new" and Dir/b holding "old" with mode 0640; a's mode is left as it is.
  auto reset = [&] {
    writeBytes(a, "new");
    writeBytes(b, "old");
    chmod(b.c_str(), 0640);
  };

  // Without MOVEFILE_REPLACE_EXISTING an existing name is kept.
  reset();
  // The target "\dir\B" differs in case from "Dir/b", so ERROR_FILE_EXISTS shows that the existing
  // b was found.
  EXPECT_FALSE(MoveFileExA(a.c_str(), (tmp.path.string() + "\\dir\\B").c_str(), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_EQ(readBytes(a), "new");
  EXPECT_EQ(readBytes(b), "old");
  // With it, the name is replaced; the directory and name resolve without case.
  EXPECT_TRUE(MoveFileExA(a.c_str(), (tmp.path.string() + "\\dir\\B").c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
  EXPECT_FALSE(fs::exists(a));
  EXPECT_EQ(readBytes(b), "new");
  // A new name.
  EXPECT_TRUE(MoveFileExA(b.c_str(), a.c_str(), 0));
  EXPECT_EQ(readBytes(a), "new");
  // b was moved away on the line before, so REPLACE_EXISTING cannot help.
  EXPECT_FALSE(MoveFileExA(b.c_str(), a.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  // The replacement takes the replaced file's place and permission bits.
  reset();
  chmod(a.c_str(), 0600);
  EXPECT_TRUE(ReplaceFileA(b.c_str(), a.c_str(), nullptr, 0, nullptr, nullptr));
  EXPECT_FALSE(fs::exists(a));
  EXPECT_EQ(readBytes(b), "new");
  struct stat st;
  ASSERT_EQ(stat(b.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // Nothing to replace: the replacement stays where it is.
  writeBytes(a, "new");
  EXPECT_FALSE(ReplaceFileA(tmp.file("none").c_str(), a.c_str(), nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(readBytes(a), "new");
  EXPECT_FALSE(ReplaceFileA(tmp.file("Dir").c_str(), a.c_str(), nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // A pipe is no plain file: a rename would put one in its place.
  ASSERT_EQ(mkfifo(tmp.file("pipe").c_str(), 0644), 0);
  EXPECT_FALSE(ReplaceFileA(tmp.file("pipe").c_str(), a.c_str(), nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(fs::is_fifo(tmp.path / "pipe"));
  EXPECT_FALSE(ReplaceFileA(b.c_str(), a.c_str(), tmp.file("backup").c_str(), 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(readBytes(b), "new");

  // A target its owner may not write is read-only: neither call replaces it
  // (also for root, who could write it), and the other file stays.
  struct Case {
    mode_t mode;
    bool replaced;
  } cases[] = {{0444, false}, {0464, false}, {0400, false}, {0200, true}, {0600, true}};
  for (const Case& c : cases) {
    for (bool move : {false, true}) {
      reset();
      chmod(b.c_str(), c.mode);
      const BOOL ok = move ? MoveFileExA(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING)
                           : ReplaceFileA(b.c_str(), a.c_str(), nullptr, 0, nullptr, nullptr);
      char what[32];
      // Labels a case as, for example, "replace, mode 464"; %o prints the mode in octal.
      std::snprintf(what, sizeof what, "%s, mode %o", move ? "move" : "replace", unsigned(c.mode));
      EXPECT_EQ(ok != FALSE, c.replaced) << what;
      if (!c.replaced) {
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << what;
      }
      // Gives b read permission again, so readBytes works even after the 0200 case.
      chmod(b.c_str(), 0600);
      EXPECT_EQ(readBytes(b), c.replaced ? "new" : "old") << what;
      EXPECT_EQ(fs::exists(a), !c.replaced) << what;
    }
  }
  // The last case moved a away, so a is recreated for the deletes below.
  reset();

  // Files are deleted, directories are not.
  EXPECT_TRUE(DeleteFileA((tmp.path.string() + "\\A").c_str()));
  EXPECT_FALSE(fs::exists(a));
  EXPECT_FALSE(DeleteFileA(a.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // A directory is refused with ACCESS_DENIED and is left in place.
  EXPECT_FALSE(DeleteFileA(tmp.file("Dir").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(fs::is_directory(tmp.path / "Dir"));
}

}  // namespace
