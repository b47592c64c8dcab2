// The user's X authority file: any bytes as the file XAUTHORITY names, read
// whole and into its records. The records written back must be the file's
// bytes up to where the first record cut short begins, after which no whole
// record may stand. For the displays each record and a few others name, the
// record chosen must be the first of the best kind Xlib makes among the
// records for that display, and none where none of those is for it. The
// seeds are made by fuzz/x_authority_seeds.py.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/video/x11/x_authority.h"
#include "tests/platform/video/x_authority_file.h"

namespace {

using plat::detail::XAuthRecord;

// The file, removed at exit.
char g_path[] = "/tmp/talvo-fuzz-xauth-XXXXXX";

void removeFile() { unlink(g_path); }

const char* filePath() {
  static const bool made = [] {
    const int fd = mkstemp(g_path);
    if (fd < 0) std::abort();
    close(fd);
    std::atexit(removeFile);
    setenv("XAUTHORITY", g_path, 1);
    return true;
  }();
  return made ? g_path : nullptr;
}

bool isFor(const XAuthRecord& r, uint16_t family, const std::string& address, const std::string& number) {
  constexpr uint16_t kWild = plat::detail::kXFamilyWild;
  return (family == kWild || r.family == kWild || (r.family == family && r.address == address)) &&
         (number.empty() || r.number.empty() || r.number == number);
}

void checkChoice(const std::vector<XAuthRecord>& records, uint16_t family, const std::string& address,
                 const std::string& number) {
  const XAuthRecord* expected = nullptr;
  for (const char* kind : {"XDM-AUTHORIZATION-1", "MIT-MAGIC-COOKIE-1"}) {
    for (const XAuthRecord& r : records)
      if (!expected && r.name == kind && isFor(r, family, address, number)) expected = &r;
  }
  if (plat::detail::xAuthFor(records, family, address, number) != expected) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  FILE* f = std::fopen(filePath(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) std::abort();
  std::string read;
  if (plat::detail::readXAuthority(&read) != plat::detail::XAuthFile::Read || read != bytes) std::abort();

  const std::vector<XAuthRecord> records = plat::detail::xAuthRecords(read);
  const std::string whole = authorityFile(records);
  if (bytes.compare(0, whole.size(), whole) != 0) std::abort();
  if (!plat::detail::xAuthRecords(bytes.substr(whole.size())).empty()) std::abort();

  for (size_t i = 0; i < records.size() && i < 8; ++i) {
    const XAuthRecord& r = records[i];
    checkChoice(records, r.family, r.address, r.number);
    checkChoice(records, r.family, r.address, "");
    checkChoice(records, r.family, r.address + "x", r.number);
  }
  checkChoice(records, plat::detail::kXFamilyLocal, "vm", "0");
  checkChoice(records, plat::detail::kXFamilyInternet, std::string("\x7f\0\0\x01", 4), "10");
  return 0;
}
