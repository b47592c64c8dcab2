// The rooms' own way to say a line to the player (notice.cpp): the sound
// device and the synthesizer, the whole-file writer, the running-copy check
// and the display all say theirs through it.
#pragma once

#include <string>

namespace plat::detail {

// Says a line to the player (platform/notice.h).
void notice(const std::string& line);

}  // namespace plat::detail
