// Lines for the player about the machine's services that the platform could
// not start, lost, or got back: the sound device, the music's synthesizer and
// its SoundFont; the check for a running copy where it cannot work, and a
// running copy's window asked to come to the front. Each line goes to stderr
// when it is said, and to the sink the program sets for its log.
#pragma once

namespace plat {

// Null: stderr only. Lines said while no sink was set (the last 16 of them)
// go to a new sink at once, in order. The sink is called on whichever thread
// said the line, one line at a time, and with no other lock of the layer
// held; it must not say a line itself.
using NoticeSink = void (*)(const char* line);
void setNoticeSink(NoticeSink sink);

}  // namespace plat
