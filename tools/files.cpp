/*
 * Each format is built in memory as a byte vector: bmp24, tga32 and wav write their headers
 * through the little-endian appends put16 and put32, then the pels or samples, while jpeg hands
 * the rows to libjpeg writing into memory. restoreFile takes such bytes, first asks holds whether
 * the file already matches, and writes it whole only when it does not. It reports whether the file
 * was the same, missing or different. A failed write throws, except ERROR_FILE_NOT_SYNCED, which
 * only warns through warnWritten.
 */
#include "tools/files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include <jpeglib.h>

#include "base/err.h"
#include "platform/win_file.h"
#include "platform/win_kernel.h"

namespace {

// Deleter for unique_ptr, so that every return from holds closes the handle.
struct HandleCloser {
  void operator()(HANDLE h) const { CloseHandle(h); }
};
using HandlePtr = std::unique_ptr<void, HandleCloser>;

// Whether the file, found as the game finds it (whatever the case of its
// name), is a plain file holding exactly these bytes; false when it cannot be
// read.
bool holds(const std::string& path, const Bytes& bytes) {
  HandlePtr file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    // CreateFileA fails with INVALID_HANDLE_VALUE, not null, so the pointer is released to keep
    // the deleter from closing it.
    file.release();
    return false;
  }
  LARGE_INTEGER size;
  // Only a disk file counts, so a pipe or device is never read; a size that differs ends the check
  // before any read.
  if (GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileSizeEx(file.get(), &size) ||
      static_cast<uint64_t>(size.QuadPart) != bytes.size())
    return false;
  // One byte more than expected: had the file grown since the size was taken, got exceeds
  // bytes.size() and the match fails.
  Bytes old(bytes.size() + 1);
  DWORD got = 0;
  return ReadFile(file.get(), old.data(), static_cast<DWORD>(old.size()), &got, nullptr) && got == bytes.size() &&
         std::equal(bytes.begin(), bytes.end(), old.begin());
}

}  // namespace

void warnWritten(const std::string& words) { std::fprintf(stderr, "make_game_data: warning: %s\n", words.c_str()); }

void put16(Bytes& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void put32(Bytes& out, uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

FileWas restoreFile(const std::string& path, const Bytes& bytes) {
  if (holds(path, bytes)) return FileWas::Same;
  // Through a link: what the file it leads to held.
  const bool existed = GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  if (!WriteWholeFileA(path.c_str(), bytes.data(), static_cast<DWORD>(bytes.size()))) {
    const DWORD why = GetLastError();
    char text[256];
    errSystemText(why, text, sizeof text);
    if (why != ERROR_FILE_NOT_SYNCED) throw std::runtime_error("cannot write " + path + ": " + text);
    warnWritten(path + " was written, but " + text);
  }
  return existed ? FileWas::Different : FileWas::Missing;
}

Bytes bmp24(const Canvas& picture) {
  const int w = picture.width(), h = picture.height();
  // Each row is padded to a multiple of 4 bytes: a width of 5 gives 15 + 3 = 18, masked to 16.
  const uint32_t stride = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
  Bytes out;
  out.push_back('B');
  out.push_back('M');
  // File size: 54 header bytes (14 file, 40 info) plus the pixel rows.
  put32(out, 54 + stride * h);
  put32(out, 0);
  put32(out, 54);
  put32(out, 40);
  put32(out, w);
  // A positive height marks bottom-up rows, hence the loop from h - 1 down to 0.
  put32(out, h);
  put16(out, 1);
  put16(out, 24);
  put32(out, 0);  // BI_RGB
  put32(out, stride * h);
  put32(out, 2835);  // 72 dpi
  put32(out, 2835);
  put32(out, 0);
  put32(out, 0);
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      const Rgba& p = picture.at(x, y);
      out.push_back(p.b);
      out.push_back(p.g);
      out.push_back(p.r);
    }
    for (uint32_t pad = w * 3; pad < stride; ++pad) out.push_back(0);
  }
  return out;
}

Bytes tga32(const Canvas& picture) {
  Bytes out;
  out.push_back(0);  // no image id
  out.push_back(0);  // no colour map
  out.push_back(2);  // uncompressed true colour
  // The five zero bytes are the colour-map fields, followed by an x and y origin of 0.
  for (int i = 0; i < 5; ++i) out.push_back(0);
  put16(out, 0);
  put16(out, 0);
  put16(out, picture.width());
  put16(out, picture.height());
  out.push_back(32);
  out.push_back(0x28);  // top-down rows, 8 alpha bits
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const Rgba& p = picture.at(x, y);
      out.insert(out.end(), {p.b, p.g, p.r, p.a});
    }
  return out;
}

Bytes jpeg(const Canvas& picture, int quality) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the output buffer with malloc and sets its size, hence the std::free after
  // copying.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(picture.width());
  cinfo.image_height = static_cast<JDIMENSION>(picture.height());
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  Bytes row(static_cast<size_t>(picture.width()) * 3);
  // next_scanline grows by one with each jpeg_write_scanlines, so the loop ends after the last
  // row; the alpha is dropped.
  while (cinfo.next_scanline < cinfo.image_height) {
    int y = static_cast<int>(cinfo.next_scanline);
    for (int x = 0; x < picture.width(); ++x) {
      const Rgba& p = picture.at(x, y);
      row[x * 3] = p.r;
      row[x * 3 + 1] = p.g;
      row[x * 3 + 2] = p.b;
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

Bytes wav(const std::vector<int16_t>& samples, int rate) {
  // Two bytes for each 16-bit sample.
  const uint32_t bytes = static_cast<uint32_t>(samples.size()) * 2;
  Bytes out;
  for (char c : std::string("RIFF")) out.push_back(static_cast<uint8_t>(c));
  // RIFF size counts everything after it: 4 for "WAVE", 24 for the fmt chunk, 8 for the data
  // header, then the samples.
  put32(out, 36 + bytes);
  for (char c : std::string("WAVEfmt ")) out.push_back(static_cast<uint8_t>(c));
  put32(out, 16);
  put16(out, 1);  // PCM
  put16(out, 1);  // mono
  put32(out, rate);
  // Byte rate and, below, block alignment: 2 bytes for each mono 16-bit frame.
  put32(out, rate * 2);
  put16(out, 2);
  put16(out, 16);
  for (char c : std::string("data")) out.push_back(static_cast<uint8_t>(c));
  put32(out, bytes);
  // The cast keeps the two's-complement bits, written low byte first.
  for (int16_t s : samples) put16(out, static_cast<uint16_t>(s));
  return out;
}
