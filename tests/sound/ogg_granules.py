"""Rewrites an Ogg Vorbis file's pages as other encoders and muxers wrote
them: granule positions set wrong, audio on the page that ends the headers,
a first audio page that ends inside a packet, audio pages joined into longer
ones, another logical stream's pages in between; writes each page's CRC
again.

Usage: ogg_granules.py IN OUT [--ahead FRAMES FROM]... [--drift FRAMES]
                              [--last FRAMES] [--header GRANULE]
                              [--header-audio PACKETS GRANULE]
                              [--split-first] [--join PAGES] [--mux OTHER]
                              [--silence PAGES PACKETS BLOCK]
  --ahead FRAMES FROM  adds FRAMES to the granule position of every audio
                       page from the FROM-th on (0: the first; a negative
                       FROM counts from the last page); repeated, they add up
  --drift FRAMES       adds k x FRAMES to the granule position of the k-th
                       audio page (0: the first), so no two pages have the
                       same lead
  --last FRAMES        adds FRAMES to the granule position of the last page
  --header GRANULE     sets the granule position of the last header page
  --header-audio PACKETS GRANULE
                       moves the first PACKETS packets of the first audio
                       page onto the page that ends the headers, and gives
                       that page the granule position GRANULE
  --split-first        splits the first audio page inside its first packet
                       of 255 bytes or more (joined with the next pages until
                       it holds one): the first part ends there, with granule
                       position -1, the rest follows as a page that continues
                       the packet
  --join PAGES         makes each run of PAGES audio pages one page (fewer
                       where their lacing values would pass 255), with the
                       granule position of its last page
  --mux OTHER          puts the pages of the Ogg file OTHER (another logical
                       stream, of another serial number) between the pages:
                       its first page after the first page, its header pages
                       after the headers, its audio pages spread evenly among
                       the audio pages
  --silence PAGES PACKETS BLOCK
                       puts PAGES pages of PACKETS one-byte audio packets
                       each in place of the audio pages: blocks of the short
                       or the long size (BLOCK: short or long; the stream's
                       first mode must be its short one and its second the
                       long one, as libvorbis writes them) that decode as
                       silence, with the granule positions of the frames they
                       yield; the last page ends the stream (not with
                       --mux)
The granule positions are changed before pages are moved, split or joined;
the pages of each stream are numbered again.
"""
import argparse
import struct

HEADER_PACKETS = 3


def _entry(i):
    c = i << 24
    for _ in range(8):
        c = ((c << 1) ^ 0x04C11DB7 if c & 0x80000000 else c << 1) & 0xFFFFFFFF
    return c


CRC_TABLE = [_entry(i) for i in range(256)]


def crc(data):
    """The Ogg page checksum (CRC-32, polynomial 0x04C11DB7, no reflection)."""
    c = 0
    for b in data:
        c = ((c << 8) & 0xFFFFFFFF) ^ CRC_TABLE[(c >> 24) ^ b]
    return c


def split_pages(b):
    """The file's pages, each a bytearray."""
    out, pos = [], 0
    while pos < len(b):
        n = b[pos + 26]
        end = pos + 27 + n + sum(b[pos + 27:pos + 27 + n])
        out.append(bytearray(b[pos:end]))
        pos = end
    return out


def lacing(page):
    return list(page[27:27 + page[26]])


def body(page):
    return page[27 + page[26]:]


def granule(page):
    return struct.unpack('<q', page[6:14])[0]


def set_granule(page, value):
    page[6:14] = struct.pack('<q', value)


def serial(page):
    return struct.unpack('<I', page[14:18])[0]


def make_page(like, laces, data, gran, continued):
    """A page of `like`'s stream and flags (but the continued flag), these
    lacing values and body, and this granule position."""
    page = bytearray(like[:27])
    page[5] = (like[5] & ~1) | (1 if continued else 0)
    set_granule(page, gran)
    page[26] = len(laces)
    return page + bytes(laces) + bytes(data)


def audio_start(pages):
    """The index of the first page after the one that ends the header
    packets (a lacing value below 255 ends a packet)."""
    packets = 0
    for i, page in enumerate(pages):
        packets += sum(1 for v in lacing(page) if v < 255)
        if packets >= HEADER_PACKETS:
            return i + 1
    return len(pages)


def move_to_header(pages, first, count, gran):
    """The first `count` packets of page `first` appended to the page before
    it (they must start on that page)."""
    head, page = pages[first - 1], pages[first]
    laces, data = lacing(page), body(page)
    taken, size, ended = 0, 0, 0
    while ended < count and taken < len(laces):
        size += laces[taken]
        ended += laces[taken] < 255
        taken += 1
    pages[first - 1] = make_page(head, lacing(head) + laces[:taken], body(head) + data[:size], gran,
                                 head[5] & 1)
    pages[first] = make_page(page, laces[taken:], data[size:], granule(page), False)


def split_first(pages, first):
    """Page `first` split after the first 255 bytes of its first packet of
    255 bytes or more (joined with the pages after it until it has one)."""
    while 255 not in lacing(pages[first]):
        two = joined(pages[first:first + 2], 2)
        if len(two) != 1 or first + 1 == len(pages):
            raise SystemExit('no audio packet of 255 bytes or more near the start')
        pages[first:first + 2] = two
    page = pages[first]
    laces, data = lacing(page), body(page)
    cut = laces.index(255) + 1
    size = sum(laces[:cut])
    pages[first:first + 1] = [make_page(page, laces[:cut], data[:size], -1, page[5] & 1),
                              make_page(page, laces[cut:], data[size:], granule(page), True)]


def joined(pages, most):
    """Runs of at most `most` pages, each one page: the first page's header
    (its flags but the end of the stream's), the last one's granule position
    and end flag, the lacing values and bodies one after the other."""
    out = []
    for page in pages:
        last = out[-1] if out else None
        if last is not None and run < most and last[26] + page[26] <= 255:
            n, m = last[26], page[26]
            body_ = last[27 + n:] + page[27 + m:]
            last[5] = (last[5] & ~4) | (page[5] & 4)
            last[6:14] = page[6:14]
            last[26] = n + m
            out[-1] = last[:27] + last[27:27 + n] + page[27:27 + m] + body_
            run += 1
        else:
            out.append(bytearray(page))
            run = 1
    return out


def muxed(ours, other):
    """Both streams' pages in one file, as a muxer groups them."""
    a, b = audio_start(ours), audio_start(other)
    out = ours[:1] + other[:1] + ours[1:a] + other[1:b]
    mine, theirs = ours[a:], other[b:]
    for i, page in enumerate(mine):
        out.append(page)
        out += theirs[len(theirs) * i // len(mine):len(theirs) * (i + 1) // len(mine)]
    return out


def silence(out, like, sequence, pages, packets, block):
    """Writes `pages` pages of `packets` one-byte audio packets each after
    the header pages: `like`'s stream, numbered on from `sequence`. Each
    packet is a block of the short size (mode 0) or of the long size (mode 1,
    after a long block, before one), whose floors say the channels are
    unused. The pages differ only in their granule position and number, and
    the checksum is linear in the bytes: each page's is the template's with
    the contributions of those bytes added."""
    long_block = block == 'long'
    sizes = body(like)[28]
    size = 1 << (sizes >> 4 if long_block else sizes & 15)
    template = make_page(like, [1] * packets, bytes([0x0E if long_block else 0x00]) * packets, 0, False)
    template[5] = 0
    template[22:26] = bytes(4)
    shape = struct.Struct('<6sq4sII')
    head, serial_bytes, rest = bytes(template[:6]), bytes(template[14:18]), bytes(template[26:])
    base = crc(template)

    def contributions(at):
        bits = [crc(bytes([1 << b]) + bytes(len(template) - at - 1)) for b in range(8)]
        table = [0] * 256
        for v in range(1, 256):
            low = v & -v
            table[v] = table[v ^ low] ^ bits[low.bit_length() - 1]
        return table

    gran_tables = [contributions(6 + i) for i in range(8)]
    seq_tables = [contributions(18 + i) for i in range(4)]
    frames = size // 2
    chunk = []
    for k in range(pages):
        gran = ((k + 1) * packets - 1) * frames
        seq = sequence + k
        if k == pages - 1:
            page = bytearray(template)
            page[5] = 4
            set_granule(page, gran)
            page[18:22] = struct.pack('<I', seq)
            page[22:26] = struct.pack('<I', crc(page))
            chunk.append(bytes(page))
        else:
            c = base
            for i in range(8):
                c ^= gran_tables[i][(gran >> (8 * i)) & 255]
            for i in range(4):
                c ^= seq_tables[i][(seq >> (8 * i)) & 255]
            chunk.append(shape.pack(head, gran, serial_bytes, seq, c) + rest)
        if len(chunk) == 65536 or k == pages - 1:
            out.write(b''.join(chunk))
            chunk = []


def main():
    p = argparse.ArgumentParser()
    p.add_argument('src')
    p.add_argument('dst')
    p.add_argument('--ahead', type=int, nargs=2, action='append', default=[])
    p.add_argument('--drift', type=int, default=0)
    p.add_argument('--last', type=int, default=0)
    p.add_argument('--header', type=int)
    p.add_argument('--header-audio', type=int, nargs=2)
    p.add_argument('--split-first', action='store_true')
    p.add_argument('--join', type=int, default=1)
    p.add_argument('--mux')
    p.add_argument('--silence', nargs=3)
    a = p.parse_args()
    pages = split_pages(open(a.src, 'rb').read())
    first = audio_start(pages)
    audio = range(first, len(pages))
    if a.header is not None and first > 0:
        set_granule(pages[first - 1], a.header)
    for frames, start in a.ahead:
        for i in audio[start:]:
            if granule(pages[i]) != -1:
                set_granule(pages[i], granule(pages[i]) + frames)
    for k, i in enumerate(audio):
        if granule(pages[i]) != -1:
            set_granule(pages[i], granule(pages[i]) + k * a.drift)
    set_granule(pages[-1], granule(pages[-1]) + a.last)
    if a.header_audio:
        move_to_header(pages, first, *a.header_audio)
    if a.split_first:
        split_first(pages, first)
    if a.join > 1 and first < len(pages):
        pages = pages[:first] + joined(pages[first:], a.join)
    if a.mux:
        pages = muxed(pages, split_pages(open(a.mux, 'rb').read()))
    numbers = {}
    for page in pages:
        number = numbers.get(serial(page), 0)
        numbers[serial(page)] = number + 1
        page[18:22] = struct.pack('<I', number)
        page[22:26] = bytes(4)
        page[22:26] = struct.pack('<I', crc(page))
    with open(a.dst, 'wb') as out:
        if a.silence:
            out.write(b''.join(pages[:first]))
            silence(out, pages[0], first, int(a.silence[0]), int(a.silence[1]), a.silence[2])
        else:
            out.write(b''.join(pages))


main()
