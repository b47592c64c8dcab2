// mmio reading of RIFF files, and local and global memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/win32.h"
#include "support/temp_dir.h"

namespace {

// Four bytes, low byte first, as RIFF stores sizes: le32(5) gives 05 00 00 00.
std::string le32(uint32_t v) {
  return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 24)};
}

// A RIFF chunk is a four-character id, then the size of the data alone, then the data. The pad
// byte after an odd size is left to the caller.
std::string chunk(const std::string& id, const std::string& data) { return id + le32(data.size()) + data; }

TEST(Mmio, DescendsFindsChunksInsideTheirParentAndReads) {
  TempDir dir;
  // RIFF "RMID" { "junk", "data" } (odd sizes, padded), then a chunk outside it.
  const std::string pad(1, '\0');
  // Sizes: "junk" is 8+3 bytes plus a pad, and "data" is 8+5 plus a pad. So the RIFF data is
  // 4+12+14=30 bytes and riff.size() is 38.
  const std::string riff = chunk("RIFF", "RMID" + chunk("junk", "abc") + pad + chunk("data", "MThd!") + pad);
  writeBytes(dir.file("Song.MID"), riff + chunk("tail", "zz"));

  MMIOINFO info{};
  // The file was written as "Song.MID" and is opened here as "song.mid", so the open is expected
  // to find it whatever the case of its name.
  HMMIO mmio = mmioOpenA(const_cast<char*>(dir.file("song.mid").c_str()), &info, MMIO_READ | MMIO_ALLOCBUF);
  ASSERT_NE(mmio, nullptr);
  MMCKINFO form{};
  ASSERT_EQ(mmioDescend(mmio, &form, nullptr, MMIO_FINDRIFF), MMSYSERR_NOERROR);
  EXPECT_EQ(form.fccType, mmioFOURCC('R', 'M', 'I', 'D'));
  // Offset 8 lies just past the RIFF id and size, at the form type "RMID".
  EXPECT_EQ(form.dwDataOffset, 8u);
  // cksize leaves out the 8 header bytes: 38-8=30.
  EXPECT_EQ(form.cksize, riff.size() - 8);

  MMCKINFO data{};
  data.ckid = mmioFOURCC('d', 'a', 't', 'a');
  ASSERT_EQ(mmioDescend(mmio, &data, &form, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
  EXPECT_EQ(data.cksize, 5u);
  char bytes[8] = {};
  // Eight bytes are asked for though the chunk holds 5. Reads are not clipped to the chunk, so the
  // pad and the start of the next id follow.
  EXPECT_EQ(mmioRead(mmio, bytes, 8), 8);  // reads go on past the chunk
  EXPECT_EQ(std::string(bytes, 5), "MThd!");

  // "tail" lies outside the RIFF chunk: not found inside it, found from the top.
  EXPECT_EQ(mmioSeek(mmio, static_cast<LONG>(form.dwDataOffset + 4), SEEK_SET), 12);
  MMCKINFO tail{};
  tail.ckid = mmioFOURCC('t', 'a', 'i', 'l');
  // With form as parent, the search stops at the RIFF chunk's end (offset 38), where "tail"
  // begins, so it is not found.
  EXPECT_EQ(mmioDescend(mmio, &tail, &form, MMIO_FINDCHUNK), MMIOERR_CHUNKNOTFOUND);
  EXPECT_EQ(mmioSeek(mmio, 0, SEEK_SET), 0);
  EXPECT_EQ(mmioDescend(mmio, &tail, nullptr, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
  // The end is the 38 bytes of RIFF plus the 10 bytes of "tail": an 8-byte header and "zz".
  EXPECT_EQ(mmioSeek(mmio, 0, SEEK_END), static_cast<LONG>(riff.size() + 10));
  EXPECT_EQ(mmioSeek(mmio, -1, SEEK_SET), -1);
  EXPECT_EQ(mmioClose(mmio, 0), MMSYSERR_NOERROR);

  // A RIFF file of another form is found as it is; a plain file has none.
  writeBytes(dir.file("plain"), "MThd" + std::string(10, '\0'));
  mmio = mmioOpenA(const_cast<char*>(dir.file("plain").c_str()), nullptr, MMIO_READ);
  ASSERT_NE(mmio, nullptr);
  MMCKINFO none{};
  // "plain" begins with "MThd", not "RIFF", so no form is found.
  EXPECT_EQ(mmioDescend(mmio, &none, nullptr, MMIO_FINDRIFF), MMIOERR_CHUNKNOTFOUND);
  mmioClose(mmio, 0);

  EXPECT_EQ(mmioOpenA(const_cast<char*>(dir.file("missing").c_str()), &info, MMIO_READ), nullptr);
  EXPECT_EQ(info.wErrorRet, static_cast<UINT>(MMIOERR_FILENOTFOUND));
  // Only reading is accepted. A write open fails and reports MMSYSERR_INVALFLAG through wErrorRet.
  EXPECT_EQ(mmioOpenA(const_cast<char*>(dir.file("plain").c_str()), &info, MMIO_WRITE), nullptr);
  EXPECT_EQ(info.wErrorRet, static_cast<UINT>(MMSYSERR_INVALFLAG));
}

TEST(Memory, MoveableBlocksKeepTheirHandleAndBytes) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 16);
  ASSERT_NE(block, nullptr);
  auto* p = static_cast<char*>(GlobalLock(block));
  ASSERT_NE(p, nullptr);
  // A moveable block's handle differs from its locked pointer, and GlobalHandle maps the pointer
  // back to the handle.
  EXPECT_NE(static_cast<void*>(p), block);
  EXPECT_EQ(GlobalHandle(p), block);
  std::memcpy(p, "0123456789abcdef", 16);
  // When the lock count reaches zero, GlobalUnlock returns FALSE with last error 0, which tells it
  // apart from a failure.
  EXPECT_FALSE(GlobalUnlock(block));
  EXPECT_EQ(GetLastError(), 0u);

  HGLOBAL grown = GlobalReAlloc(block, 1 << 20, GMEM_MOVEABLE | GMEM_ZEROINIT);
  EXPECT_EQ(grown, block);
  p = static_cast<char*>(GlobalLock(block));
  EXPECT_EQ(std::string(p, 16), "0123456789abcdef");
  EXPECT_EQ(p[(1 << 20) - 1], 0);
  EXPECT_EQ(GlobalHandle(p), block);
  // Locked, it grows only when allowed to move.
  EXPECT_EQ(GlobalReAlloc(block, 2 << 20, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  // GlobalFree returns null on success. After it, the old pointer maps to no handle.
  EXPECT_EQ(GlobalFree(block), nullptr);
  EXPECT_EQ(GlobalHandle(p), nullptr);
  int local = 0;
  // A pointer these allocators did not give is returned unchanged, with ERROR_INVALID_HANDLE.
  EXPECT_EQ(GlobalFree(&local), &local);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Memory, FixedBlocksAreTheirOwnHandle) {
  // Without LMEM_MOVEABLE the block is fixed and its pointer is its handle, so GlobalLock returns
  // it unchanged.
  auto* record = static_cast<uint8_t*>(LocalAlloc(LMEM_ZEROINIT, 8));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(GlobalLock(record), record);
  record[7] = 7;
  EXPECT_EQ(LocalReAlloc(record, 4096, LMEM_ZEROINIT), nullptr);  // may not move
  auto* grown = static_cast<uint8_t*>(LocalReAlloc(record, 4096, LMEM_MOVEABLE | LMEM_ZEROINIT));
  ASSERT_NE(grown, nullptr);
  // Byte 7 survives the move, and the bytes added are zeroed.
  EXPECT_EQ(grown[7], 7);
  EXPECT_EQ(grown[4095], 0);
  EXPECT_EQ(GlobalHandle(grown), grown);
  EXPECT_EQ(LocalReAlloc(grown, 4, 0), grown);  // shrinks in place
  EXPECT_EQ(LocalFree(grown), nullptr);
}

}  // namespace
