#!/usr/bin/env python3
"""Remakes the seed corpus of the x_authority fuzz target in
fuzz/corpus/x_authority: authority files as xauth and ssh write them (this
machine's records by its host name, a host's by its address, wild ones), with
records for any number, kinds Xlib makes and others, empty fields, a record
cut short in each of its parts, and lengths beyond the file."""
import os
import struct

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "x_authority")
os.makedirs(out, exist_ok=True)

LOCAL, INTERNET, INTERNET6, WILD = 256, 0, 6, 65535
COOKIE = b"MIT-MAGIC-COOKIE-1"


def record(family, address, number, name, data):
    return struct.pack(">H", family) + b"".join(struct.pack(">H", len(f)) + f
                                                 for f in (address, number, name, data))


cookie = bytes(range(16))
desktop = record(LOCAL, b"vm", b"0", COOKIE, cookie)
seeds = {
    "desktop": desktop,
    "ssh_session": desktop + record(LOCAL, b"vm", b"10", COOKIE, bytes(range(16, 32))),
    "hosts": record(INTERNET, b"\x7f\x00\x00\x01", b"0", COOKIE, cookie)
             + record(INTERNET6, bytes(15) + b"\x01", b"0", COOKIE, cookie)
             + record(INTERNET, b"\x0a\x00\x00\x07", b"3", COOKIE, cookie),
    "wild_and_any_number": record(WILD, b"", b"", COOKIE, cookie) + record(LOCAL, b"vm", b"", COOKIE, cookie),
    "kinds": record(LOCAL, b"vm", b"0", b"SUN-DES-1", b"x" * 8) + desktop
             + record(LOCAL, b"vm", b"0", b"XDM-AUTHORIZATION-1", b"k" * 16),
    "empty_fields": record(0, b"", b"", b"", b""),
    "cut_in_family": desktop + b"\x01",
    "cut_in_length": desktop + b"\x01\x00\x00",
    "cut_in_data": desktop + record(LOCAL, b"vm", b"1", COOKIE, cookie)[:-5],
    "length_beyond": b"\x01\x00\xff\xffvm",
    "empty": b"",
}
for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
