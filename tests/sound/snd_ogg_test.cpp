// The Ogg Vorbis source over files that oggenc makes from WAVs written by
// Python, beside oggdec's raw output of the same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/mem.h"
#include "platform/test_api.h"
#include "sound/snd_source.h"
#include "support/shell.h"
#include "support/temp_dir.h"

namespace {

// An Ogg file as its pages, to be changed one by one and sealed again with
// their checksums.
struct OggPages {
  std::vector<std::string> pages;

  explicit OggPages(const std::string& file) {
    for (size_t at = 0; at + 27 <= file.size();) {
      const size_t segments = uint8_t(file[at + 26]);
      size_t length = 27 + segments;
      for (size_t i = 0; i < segments; ++i) length += uint8_t(file[at + 27 + i]);
      pages.push_back(file.substr(at, length));
      at += length;
    }
  }
  // The index of the first page after the one that ends the three header
  // packets (a lacing value below 255 ends a packet).
  size_t firstAudio() const {
    int packets = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
      for (size_t k = 0; k < uint8_t(pages[i][26]); ++k) packets += uint8_t(pages[i][27 + k]) < 255;
      if (packets >= 3) return i + 1;
    }
    return pages.size();
  }
  std::string join(size_t from, size_t to) const {
    std::string out;
    for (size_t i = from; i < to && i < pages.size(); ++i) out += pages[i];
    return out;
  }
  static std::string withSerial(std::string page, uint32_t serial) {
    std::memcpy(&page[14], &serial, 4);
    return sealed(page);
  }
  static std::string withGranule(std::string page, int64_t granule) {
    std::memcpy(&page[6], &granule, 8);
    return sealed(page);
  }
  static uint32_t serialOf(const std::string& page) {
    uint32_t serial;
    std::memcpy(&serial, &page[14], 4);
    return serial;
  }
  // The page's checksum written again (CRC-32, polynomial 0x04C11DB7, not
  // reflected, over the page with the checksum field zero).
  static std::string sealed(std::string page) {
    std::memset(&page[22], 0, 4);
    uint32_t crc = 0;
    for (const char c : page) {
      crc ^= uint32_t(uint8_t(c)) << 24;
      for (int bit = 0; bit < 8; ++bit) crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    std::memcpy(&page[22], &crc, 4);
    return page;
  }
};

// The files this process holds open.
size_t openFiles() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

class OggTest : public ::testing::Test {
 protected:
  void SetUp() override { errInit(); }

  // name.ogg of `frames` sample frames (a sweep at 22050 Hz, with noise of
  // that amplitude: the more, the more pages), at oggenc's quality, with
  // the stream's serial number (0: one no other file of the test has; oggenc
  // would take one from the time and its process id, which two encodes in
  // one second can share).
  std::string makeOgg(const std::string& name, int channels, int frames, int noise = 0,
                      const std::string& quality = "2", int serial = 0) {
    const std::string wav = tmp_.file(name + ".wav"), ogg = tmp_.file(name + ".ogg");
    const std::string program =
        "import math, random, struct, sys, wave\n"
        "ch, n, noise, r = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), random.Random(1)\n"
        "w = wave.open(sys.argv[1], 'wb'); w.setnchannels(ch); w.setsampwidth(2); w.setframerate(22050)\n"
        "w.writeframes(b''.join(struct.pack('<h', int(9000 * math.sin(i * (0.01 + i * 1e-6) + c)"
        " + noise * r.uniform(-1, 1))) for i in range(n) for c in range(ch)))\n"
        "w.close()\n";
    EXPECT_EQ(runPython({"-c", program, wav, std::to_string(channels), std::to_string(frames), std::to_string(noise)}),
              0);
    const std::string serialNumber = std::to_string(serial ? serial : ++serials_);
    EXPECT_EQ(
        std::system(shellCommand({OGGENC, "-Q", "-q", quality, "--serial", serialNumber, "-o", ogg, wav}).c_str()),
        0);
    return ogg;
  }
  // ogg with its granule positions rewritten by ogg_granules.py (arguments
  // as it takes them) into name.ogg.
  std::string regranule(const std::string& ogg, const std::string& name, const std::vector<std::string>& args) {
    const std::string out = tmp_.file(name + ".ogg");
    std::vector<std::string> words{OGG_GRANULES_SCRIPT, ogg, out};
    words.insert(words.end(), args.begin(), args.end());
    EXPECT_EQ(runPython(words), 0);
    return out;
  }
  // Its raw PCM as oggdec decodes it, in sequence.
  std::string rawOf(const std::string& ogg) {
    const std::string raw = ogg + ".raw";
    EXPECT_EQ(std::system(shellCommand({OGGDEC, "-Q", "-R", "-o", raw, ogg}).c_str()), 0);
    return readBytes(raw);
  }
  // The whole stream in sequential fills of 16384 bytes from position 0: the
  // last fill runs past the data.
  static std::string fillAll(sndOggSource* s) {
    std::string got;
    std::vector<uint8_t> half(16384);
    for (int32_t pos = 0; pos < s->format.totalBytes;) {
      std::fill(half.begin(), half.end(), 0xAA);
      const int32_t next = sndOggFill(s, half.data(), pos, int32_t(half.size()), 0);
      got.append(half.begin(), half.end());
      if (next <= pos) {
        ADD_FAILURE() << "the fill at " << pos << " returned " << next;
        break;
      }
      pos = next;
    }
    return got;
  }

  // Fills of 4096 bytes that seek back and forth over the whole stream, at
  // `steps` + 1 positions from the start to the last 4096 bytes, give the
  // bytes of `raw` there.
  static void expectSeeksAsDecoded(sndOggSource* s, const std::string& raw, int32_t steps) {
    const int32_t total = int32_t(raw.size());
    std::vector<uint8_t> buf(4096);
    for (int32_t k = 0; k <= steps; ++k) {
      const int32_t at = int32_t(int64_t(k % 2 ? k : steps - k) * (total - 4096) / steps) & ~3;
      SCOPED_TRACE(at);
      ASSERT_EQ(sndOggFill(s, buf.data(), at, int32_t(buf.size()), 1), at + 4096);
      EXPECT_TRUE(raw.compare(size_t(at), buf.size(), std::string(buf.begin(), buf.end())) == 0);
    }
  }

  // The source over `ogg` gives what oggdec decodes in sequence: its length,
  // every sample in fills from the start, the samples at positions sought
  // back and forth over every page, and the loop as the channels play it
  // (the last bytes, then the start) without a gap. With `seekPointsToEnd`,
  // its seek points reach into the last quarter of the data (a seek there
  // does not decode from the start).
  void expectAsDecodedInSequence(const std::string& ogg, bool seekPointsToEnd = true) {
    const std::string raw = rawOf(ogg);
    sndOggSource* s = sndOggOpen(ogg.c_str());
    ASSERT_NE(s, nullptr);
    const int32_t total = int32_t(raw.size());
    EXPECT_EQ(s->format.totalBytes, total);
    const std::string got = fillAll(s);
    ASSERT_GE(got.size(), raw.size());
    EXPECT_TRUE(got.compare(0, raw.size(), raw) == 0);
    if (total < 8192) {
      sndOggClose(s);
      return;
    }
    expectSeeksAsDecoded(s, raw, 40);
    std::vector<uint8_t> buf(4096);
    ASSERT_EQ(sndOggFill(s, buf.data(), total - 4096, 4096, 0), total);
    std::string loop(buf.begin(), buf.end());
    ASSERT_EQ(sndOggFill(s, buf.data(), 0, 4096, 0), 4096);
    loop.append(buf.begin(), buf.end());
    EXPECT_TRUE(loop == raw.substr(raw.size() - 4096) + raw.substr(0, 4096));
    // Within the last page.
    for (const int32_t before : {1024, 256, 64}) {
      SCOPED_TRACE(before);
      ASSERT_EQ(sndOggFill(s, buf.data(), total - before, before, 0), total);
      const std::string tail(buf.begin(), buf.begin() + before);
      EXPECT_TRUE(raw.compare(size_t(total - before), size_t(before), tail) == 0);
    }
    if (seekPointsToEnd) {
      ASSERT_GT(s->pointCount, 0);
      EXPECT_GT(s->points[s->pointCount - 1].frame, int64_t(total) / (s->format.channels * 2) * 3 / 4);
    }
    sndOggClose(s);
  }

  TempDir tmp_;
  int serials_ = 0;  // the serial numbers given
};

}  // namespace

TEST_F(OggTest, FillsOverTheWholeStreamEqualOggdec) {
  const std::string ogg = makeOgg("mono", 1, 100000);
  sndOggSource* s = sndOggOpen(ogg.c_str());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->format.channels, 1);
  EXPECT_EQ(s->format.samplesPerSec, 22050);
  EXPECT_EQ(s->format.bitsPerSample, 16);
  EXPECT_EQ(s->format.totalBytes, 200000);
  EXPECT_EQ(s->format.requestedBytes, 32768);

  const std::string raw = rawOf(ogg);
  ASSERT_EQ(raw.size(), 200000u);
  const std::string got = fillAll(s);
  // The last request ran past the data: the rest of it is silence.
  ASSERT_GE(got.size(), raw.size());
  EXPECT_TRUE(got.compare(0, raw.size(), raw) == 0);
  EXPECT_EQ(got.find_first_not_of('\0', raw.size()), std::string::npos);
  // A fill past the end, the decoder left in the middle: silence, the total.
  std::vector<uint8_t> buf(4096);
  ASSERT_EQ(sndOggFill(s, buf.data(), 100000, 4096, 0), 104096);
  std::fill(buf.begin(), buf.end(), 0xAA);
  EXPECT_EQ(sndOggFill(s, buf.data(), 200004, 4096, 0), 200000);
  EXPECT_EQ(std::count(buf.begin(), buf.end(), 0), 4096);
  sndOggClose(s);
}

TEST_F(OggTest, TwoChannelsSeekToTheirOwnPositions) {
  const std::string ogg = makeOgg("stereo", 2, 60000);
  const std::string raw = rawOf(ogg);
  sndOggSource* s = sndOggOpen(ogg.c_str());
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->format.totalBytes, int32_t(raw.size()));
  const int32_t n = 16384;
  int32_t a = 0, b = 0;
  std::vector<uint8_t> buf(n);
  // Channel 1 starts two halves after channel 0; the fills alternate.
  for (int round = 0; round < 4; ++round) {
    for (int ch = 0; ch < 2; ++ch) {
      int32_t& pos = ch ? b : a;
      if (ch && round == 0) pos = 0;
      const int32_t next = sndOggFill(s, buf.data(), pos, n, ch);
      SCOPED_TRACE("channel " + std::to_string(ch) + " at " + std::to_string(pos));
      EXPECT_EQ(next, pos + n);
      EXPECT_TRUE(raw.compare(size_t(pos), size_t(n), std::string(buf.begin(), buf.end())) == 0);
      pos = next;
    }
    if (round == 0) a += 2 * n;  // the first channel skips ahead
  }
  sndOggClose(s);
}

// Files joined one after the other are a chain of logical streams, refused
// as a chain: links of two serial numbers, which vorbisfile tells apart, and
// links that share one (oggenc's of one second can), which vorbisfile reads
// as one stream whose second link's pages follow the first's. A missing file
// and one that is no Ogg are refused as such. No refused file is held open;
// each link alone plays.
TEST_F(OggTest, ChainedAndMissingFilesAreRefused) {
  constexpr int shared = 4242;
  const std::string mono = makeOgg("mono", 1, 5000, 0, "2", shared), stereo = makeOgg("stereo", 2, 5000);
  const std::string monoAgain = makeOgg("mono again", 1, 7000, 300, "2", shared);
  const std::string stereoAgain = makeOgg("stereo again", 2, 5000, 0, "2", shared);
  const struct {
    const char* name;
    std::string first, second;
    bool oneSerial;
  } chains[] = {
      {"two serial numbers, mono then stereo", mono, stereo, false},
      {"one serial number, mono then mono", mono, monoAgain, true},
      {"one serial number, mono then stereo", mono, stereoAgain, true},
      {"one serial number, a file after itself", mono, mono, true},
  };
  const size_t held = openFiles();
  for (const auto& c : chains) {
    SCOPED_TRACE(c.name);
    const std::string first = readBytes(c.first), second = readBytes(c.second);
    EXPECT_EQ(OggPages::serialOf(first) == OggPages::serialOf(second), c.oneSerial);
    const std::string chained = tmp_.file("chained.ogg");
    writeBytes(chained, first + second);
    sndOggRefusal why = SND_OGG_OPENED;
    EXPECT_EQ(sndOggOpenEx(chained.c_str(), &why), nullptr);
    EXPECT_EQ(why, SND_OGG_CHAINED);
    EXPECT_EQ(openFiles(), held);
  }
  writeBytes(tmp_.file("text.ogg"), "not an ogg file");
  for (const char* name : {"missing.ogg", "text.ogg"}) {
    SCOPED_TRACE(name);
    sndOggRefusal why = SND_OGG_OPENED;
    EXPECT_EQ(sndOggOpenEx(tmp_.file(name).c_str(), &why), nullptr);
    EXPECT_EQ(why, SND_OGG_NOT_VORBIS);
    EXPECT_EQ(openFiles(), held);
  }
  for (const std::string& link : {mono, stereo, monoAgain, stereoAgain}) {
    SCOPED_TRACE(link);
    sndOggRefusal why = SND_OGG_CHAINED;
    sndOggSource* s = sndOggOpenEx(link.c_str(), &why);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(why, SND_OGG_OPENED);
    EXPECT_EQ(s->format.totalBytes, int32_t(rawOf(link).size()));
    sndOggClose(s);
  }
}

// Old encoders' files announce a length their data does not have: the last
// page's granule position lies past the data (raised here, the page's CRC
// written again). The source's length is what oggdec decodes in sequence,
// and fills at other positions give the same samples as the sequential read.
TEST_F(OggTest, LastGranulePastTheDataIsNotTheLength) {
  const std::string ogg = makeOgg("stereo", 2, 60000);
  const std::string untouched = rawOf(ogg);
  struct Case {
    const char* name;
    int64_t frames;  // added to the last granule position
  } cases[] = {
      {"within the last second announced", 3000},
      {"before the last second announced", 100000},
      {"beyond 32 bits of bytes", int64_t(1) << 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string raised = regranule(ogg, "raised", {"--last", std::to_string(c.frames)});
    const std::string raw = rawOf(raised);
    ASSERT_GE(raw.size(), untouched.size());
    sndOggSource* s = sndOggOpen(raised.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->format.totalBytes, int32_t(raw.size()));
    const std::string got = fillAll(s);
    ASSERT_GE(got.size(), raw.size());
    EXPECT_TRUE(got.compare(0, raw.size(), raw) == 0);
    // Fills that seek: the last 4096 bytes, then back to the middle.
    for (const int32_t at : {int32_t(raw.size() - 4096), int32_t(raw.size() / 2 & ~3u)}) {
      std::vector<uint8_t> buf(4096);
      EXPECT_EQ(sndOggFill(s, buf.data(), at, int32_t(buf.size()), 1), at + 4096);
      EXPECT_TRUE(raw.compare(size_t(at), buf.size(), std::string(buf.begin(), buf.end())) == 0) << at;
    }
    sndOggClose(s);
  }
}

// The first stable encoder's files: the granule positions of the audio pages
// run ahead of the samples decoded, and the last header page has one. A seek
// by them lands elsewhere than sequential decoding, and a length taken from
// them runs past the data. Wherever the lead begins and however it changes,
// the source's length and every position are those of oggdec's sequential
// decoding, and the loop from the end back to the start has no gap.
TEST_F(OggTest, GranulesAheadOfTheDecodedSamples) {
  // 9 audio pages of about 15000 sample frames.
  const std::string ogg = makeOgg("noisy", 2, 132300, 4000);
  struct Case {
    const char* name;
    std::vector<std::string> args;
  } cases[] = {
      {"ahead from the first audio page", {"--ahead", "3000", "0"}},
      {"ahead from the second audio page", {"--ahead", "3000", "1"}},
      {"ahead from the second, further from the sixth", {"--ahead", "2000", "1", "--ahead", "2500", "5"}},
      // Positions drop at the fifth page and pass the fourth's a page later.
      {"ahead from the second, behind from the fifth", {"--ahead", "5000", "1", "--ahead", "-20000", "4"}},
      {"behind on the last page before the end", {"--ahead", "-20000", "-2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--header", "1234"});
    expectAsDecodedInSequence(regranule(ogg, "early", args));
  }
}

// Files other encoders and muxers write, which vorbisfile opens and oggdec
// decodes in sequence: the early encoder's page that ends the headers and
// also carries the first audio packets and a granule position (vorbisfile
// never decodes those packets), granule positions that start to run ahead
// only after the first audio page or run ahead further on every page,
// another logical stream's pages between the stream's own (as a muxer groups
// them), a first audio page that ends inside a packet (granule position -1),
// and all of them in one file. Each plays as oggdec decodes it.
TEST_F(OggTest, WrittenByOtherEncodersAndMuxers) {
  // Loud noise at a higher quality: audio packets of more than 255 bytes.
  const std::string ogg = makeOgg("loud", 2, 132300, 9000, "6");
  const std::string other = makeOgg("other", 1, 100000, 2000);
  struct Case {
    const char* name;
    std::vector<std::string> args;
  } cases[] = {
      {"audio on the page that ends the headers", {"--header-audio", "3", "2000"}},
      {"audio on the page that ends the headers, granules ahead from the start",
       {"--header-audio", "3", "2000", "--ahead", "3000", "0"}},
      {"ahead from the second audio page", {"--ahead", "3000", "1"}},
      {"ahead from the fifth audio page", {"--ahead", "3000", "4"}},
      {"a lead that grows on every page", {"--drift", "37"}},
      {"another stream's pages in between", {"--mux", other}},
      {"the first audio page ends inside a packet", {"--split-first"}},
      {"all of them", {"--header-audio", "3", "2000", "--drift", "37", "--split-first", "--mux", other}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectAsDecodedInSequence(regranule(ogg, "written", c.args));
  }
}

// Damaged pages: audio data that does not start with the stream's own pages
// (bytes that are no page, another stream's page, a page without a granule
// position), and a granule position that falls far behind after a page
// without one. Where vorbisfile's seek by position would hand libogg a page
// it read earlier and has since overwritten, the first files crash it; the
// source never seeks so and plays them all as oggdec decodes them, holding no
// file after it is closed and leaving the file as it was.
TEST_F(OggTest, DamagedPagesPlayAsDecodedInSequence) {
  const std::string ogg = makeOgg("noisy", 2, 132300, 4000);
  const OggPages file(readBytes(ogg));
  const size_t a = file.firstAudio();
  ASSERT_LE(a + 6, file.pages.size());
  const std::string headers = file.join(0, a), first = file.pages[a], second = file.pages[a + 1];
  const std::string rest = file.join(a + 2, file.pages.size()), last = file.pages.back();
  const uint32_t other = OggPages::serialOf(first) + 1;
  std::string noPage(3000, '\0');
  for (size_t i = 0; i < noPage.size(); ++i) noPage[i] = char(i * 7 + i / 13);
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"another stream's page, then bytes that are no page up to the last page",
       headers + OggPages::withSerial(first, other) + noPage + last},
      {"a page without a granule position, then bytes that are no page up to the last page",
       headers + OggPages::withGranule(first, -1) + noPage + last},
      {"bytes that are no page after the header pages", headers + noPage + first + second + rest},
      {"bytes that are no page between the first two audio pages", headers + first + noPage + second + rest},
      {"another stream's page in place of the second audio page",
       headers + first + OggPages::withSerial(second, other) + rest},
      // Decoding from the fourth page counts more frames up to the fifth
      // page's position than that position: it would cut them.
      {"a page without a granule position, then one far behind",
       headers + file.join(a, a + 3) + OggPages::withGranule(file.pages[a + 3], -1) +
           OggPages::withGranule(file.pages[a + 4], 100) + file.join(a + 5, file.pages.size())},
  };
  const size_t held = openFiles();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = tmp_.file("damaged.ogg");
    writeBytes(path, c.bytes);
    expectAsDecodedInSequence(path, false);
    EXPECT_EQ(openFiles(), held);
    EXPECT_TRUE(readBytes(path) == c.bytes);
  }
}

// Audio pages joined into pages of more than 64 KiB: every position is
// that of oggdec's decoding.
TEST_F(OggTest, LongPagesSeekAsDecoded) {
  const std::string ogg = makeOgg("noisy", 2, 300000, 8000);
  const std::string joined = regranule(ogg, "joined", {"--join", "100"});
  const OggPages file(readBytes(joined));
  const size_t a = file.firstAudio();
  ASSERT_LT(a + 2, file.pages.size());
  ASSERT_GT(file.pages[a].size() + file.pages[a + 1].size(), 65536u);
  ASSERT_TRUE(rawOf(joined) == rawOf(ogg));
  expectAsDecodedInSequence(joined, false);
}

// A setup header whose first codebook libvorbis reads but cannot build: every
// code 1 bit long, more codes than such a tree holds (the 5-bit lengths less
// one of its entries all 0, the page's checksum written again). libvorbis
// gives up setting the decoder up, and a second try decodes with the books
// it left empty and divides by zero; the source refuses the file at open.
TEST_F(OggTest, CodebookThatCannotBeBuiltIsRefused) {
  OggPages file(readBytes(makeOgg("noisy", 2, 30000, 4000)));
  const std::string setupId = std::string("\x05") + "vorbis";
  size_t page = 0, at = std::string::npos;
  while (page < file.pages.size() && (at = file.pages[page].find(setupId)) == std::string::npos) ++page;
  ASSERT_LT(page, file.pages.size());
  std::string& p = file.pages[page];
  const auto bits = [&](size_t from, int n) {
    uint32_t v = 0;
    for (int k = 0; k < n; ++k) v |= uint32_t(uint8_t(p[at + (from + k) / 8]) >> ((from + k) % 8) & 1) << k;
    return v;
  };
  // After the packet type, "vorbis" and the count of codebooks: the first
  // book's sync word, dimensions, entries, flags ordered and sparse (both
  // clear here), then a length less one per entry.
  ASSERT_EQ(bits(64, 24), 0x564342u);
  ASSERT_EQ(bits(128, 2), 0u);
  const uint32_t entries = bits(104, 24);
  ASSERT_GT(entries, 2u);
  for (size_t b = 130; b < 130 + 5 * size_t(entries); ++b) p[at + b / 8] = char(p[at + b / 8] & ~(1 << (b % 8)));
  p = OggPages::sealed(p);
  const std::string path = tmp_.file("book.ogg");
  writeBytes(path, file.join(0, file.pages.size()));
  const size_t held = openFiles();
  sndOggRefusal why = SND_OGG_OPENED;
  EXPECT_EQ(sndOggOpenEx(path.c_str(), &why), nullptr);
  EXPECT_EQ(why, SND_OGG_UNPLAYABLE);
  EXPECT_EQ(openFiles(), held);
}

namespace {

// Puts the default seek point limit back when a test ends.
struct SeekPointLimit {
  explicit SeekPointLimit(int32_t limit) { sndOggSetSeekPointLimit(limit); }
  ~SeekPointLimit() { sndOggSetSeekPointLimit(0); }
};

// The bytes held through memHooks (everything the sound code allocates)
// while one lives, from its start, and their peak.
class HeldBytes {
 public:
  HeldBytes() : saved_(memHooks) {
    held_ = peak_ = 0;
    memHooks.alloc = [](size_t size) { return counted(saved().alloc(size)); };
    memHooks.calloc = [](size_t count, size_t size) { return counted(saved().calloc(count, size)); };
    memHooks.realloc = [](void* block, size_t size) {
      const size_t before = saved().blockSize(block);
      void* p = saved().realloc(block, size);
      if (p) held_ -= int64_t(before);
      return counted(p);
    };
    memHooks.free = [](void* block) {
      held_ -= int64_t(saved().blockSize(block));
      saved().free(block);
    };
    instance_ = this;
  }
  ~HeldBytes() {
    memHooks = saved_;
    instance_ = nullptr;
  }
  HeldBytes(const HeldBytes&) = delete;
  HeldBytes& operator=(const HeldBytes&) = delete;
  int64_t peak() const { return peak_; }

 private:
  static const memHookTable& saved() { return instance_->saved_; }
  static void* counted(void* p) {
    held_ += int64_t(saved().blockSize(p));
    peak_ = std::max(peak_, held_);
    return p;
  }
  static inline HeldBytes* instance_ = nullptr;
  static inline int64_t held_ = 0, peak_ = 0;
  const memHookTable saved_;
};

// The bytes this process has read from files so far.
int64_t bytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  int64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return -1;
}

}  // namespace

// A walk that finds more seek points than the source keeps thins them: the
// table stays within the limit, and every position sought back and forth is
// still that of oggdec's decoding in sequence, whatever the pages.
TEST_F(OggTest, ThinnedSeekPointsLandAsDecoded) {
  const std::string noisy = makeOgg("noisy", 2, 132300, 4000);
  const std::string loud = makeOgg("loud", 2, 132300, 9000, "6"), other = makeOgg("other", 1, 100000, 2000);
  struct Case {
    const char* name;
    std::string ogg;
    int32_t limit;
  } cases[] = {
      {"a plain file, thinned once", noisy, 6},
      {"many pages, thinned again and again", makeOgg("long", 1, 600000, 6000), 4},
      {"granules ahead of the samples", regranule(noisy, "early", {"--ahead", "3000", "1", "--header", "1234"}), 4},
      {"other encoders' and muxers' pages",
       regranule(loud, "written", {"--header-audio", "3", "2000", "--drift", "37", "--split-first", "--mux", other}),
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sndOggSource* whole = sndOggOpen(c.ogg.c_str());
    ASSERT_NE(whole, nullptr);
    const int32_t pages = whole->pointCount;
    sndOggClose(whole);
    ASSERT_GT(pages, c.limit);
    const SeekPointLimit limit(c.limit);
    sndOggSource* s = sndOggOpen(c.ogg.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_LE(s->pointCount, c.limit);
    EXPECT_GE(s->pointCount, 2);  // seeks still resume after the start
    sndOggClose(s);
    expectAsDecodedInSequence(c.ogg, false);
  }
}

// The header pages of a one-second file, then 100000 pages of one short
// block each: the walk finds a seek point on every page, yet the memory
// held while the file opens (the seek points are the only part of it that
// grows with the pages: vorbisfile and libogg hold a page or two) stays
// within 1 MiB of the one-second file's, where a point for every page held
// 2 MiB.
// Its length is as oggdec decodes such pages.
TEST_F(OggTest, ManyPagesOpenInBoundedMemory) {
  const std::string one = makeOgg("one", 2, 22050);
  const std::string few = regranule(one, "few", {"--silence", "1000", "1", "short"});
  const std::string raw = rawOf(few);
  ASSERT_GT(raw.size(), 0u);
  ASSERT_EQ(raw.size() % (4 * 999), 0u);
  const int64_t blockFrames = int64_t(raw.size()) / 4 / 999;  // each block after the first
  const std::string many = regranule(one, "many", {"--silence", "100000", "1", "short"});
  int64_t peak[2];
  int32_t total[2];
  for (int i = 0; i < 2; ++i) {
    const HeldBytes held;
    sndOggSource* s = sndOggOpen((i ? many : one).c_str());
    ASSERT_NE(s, nullptr);
    total[i] = s->format.totalBytes;
    peak[i] = held.peak();
    sndOggClose(s);
  }
  EXPECT_EQ(total[1], 99999 * blockFrames * 4);
  EXPECT_LE(peak[1], peak[0] + (int64_t(1) << 20)) << "one second: " << peak[0];
}

// Long one-byte blocks, 255 to a page: a stream of as many frames as the
// channels take (2^31 - 1 bytes less a frame, at most) opens; one page more
// is refused for its length, and a stream that passes that length halfway
// is refused so without reading its second half.
TEST_F(OggTest, LengthPastTheMostIsRefusedWhereTheWalkPassesIt) {
  const std::string one = makeOgg("one", 2, 22050);
  const std::string raw = rawOf(regranule(one, "few", {"--silence", "4", "255", "long"}));
  ASSERT_EQ(raw.size() % (4 * 1019), 0u);
  const int64_t blockFrames = int64_t(raw.size()) / 4 / 1019;
  const int64_t most = (int64_t(0x7fffffff) - 1) / 4;
  const int64_t pages = (most / blockFrames + 1) / 255;  // the most whole pages
  ASSERT_LE((pages * 255 - 1) * blockFrames, most);
  struct Case {
    int64_t pages;
    bool opens;
  } cases[] = {{pages, true}, {pages + 1, false}, {2 * pages + 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pages);
    const std::string ogg = regranule(one, "long", {"--silence", std::to_string(c.pages), "255", "long"});
    const int64_t size = int64_t(std::filesystem::file_size(ogg)), before = bytesRead();
    ASSERT_GE(before, 0);
    sndOggRefusal why = SND_OGG_OPENED;
    sndOggSource* s = sndOggOpenEx(ogg.c_str(), &why);
    const int64_t read = bytesRead() - before;
    if (c.opens) {
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->format.totalBytes, (c.pages * 255 - 1) * blockFrames * 4);
      sndOggClose(s);
    } else {
      EXPECT_EQ(s, nullptr);
      EXPECT_EQ(why, SND_OGG_TOO_LONG);
      if (c.pages > pages + 1) {
        EXPECT_LT(read, size * 3 / 4);
      }
    }
  }
}
