// The user's X authority file (x_authority.cpp): the authorisation Xlib
// sends when it opens a display, read as Xlib reads it (XAUTHORITY, else
// ~/.Xauthority), for the display probe's own connection.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat::detail {

// The address families of the file's records.
inline constexpr uint16_t kXFamilyInternet = 0;
inline constexpr uint16_t kXFamilyInternet6 = 6;
inline constexpr uint16_t kXFamilyLocal = 256;  // this machine, by its host name
inline constexpr uint16_t kXFamilyWild = 65535;  // any address

// A record: the displays it is for (an address of a family, and a display
// number in decimal; an empty number is any) and the authorisation (its
// kind's name, and its data).
struct XAuthRecord {
  uint16_t family = 0;
  std::string address, number, name, data;
};

// The records of an authority file, in order, up to the first that is cut
// short. Each is its family (two bytes, most significant first) and four
// fields, each a length of two bytes so and as many bytes.
std::vector<XAuthRecord> xAuthRecords(std::string_view file);

// The record Xlib sends for display `number` at `address` of `family` (the
// host name for kXFamilyLocal): of the records for it (either family wild,
// or both the same with the same address; either number empty, or both the
// same), the first of the best kind Xlib makes (XDM-AUTHORIZATION-1, then
// MIT-MAGIC-COOKIE-1). Null where none is.
const XAuthRecord* xAuthFor(const std::vector<XAuthRecord>& records, uint16_t family, std::string_view address,
                            std::string_view number);

// The user's authority file, whole: Missing where there is none to read
// (Xlib then sends no authorisation), TooLarge beyond any authority file a
// user keeps.
enum class XAuthFile { Read, Missing, TooLarge };
XAuthFile readXAuthority(std::string* bytes);

}  // namespace plat::detail
