// An X authority file's bytes as xauth writes them, from its records: for
// the tests of the display probe and the fuzz target of the file's reader.
#pragma once

#include <string>
#include <vector>

#include "platform/video/x11/x_authority.h"

// Each record's family, most significant byte first, and its four fields,
// each after its length so.
inline std::string authorityFile(const std::vector<plat::detail::XAuthRecord>& records) {
  std::string file;
  const auto put16 = [&](size_t n) {
    file += char(n >> 8);
    file += char(n & 0xff);
  };
  for (const plat::detail::XAuthRecord& r : records) {
    put16(r.family);
    for (const std::string* field : {&r.address, &r.number, &r.name, &r.data}) {
      put16(field->size());
      file += *field;
    }
  }
  return file;
}
