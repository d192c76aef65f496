#!/usr/bin/env python3
"""Writes data/def.dbf, the attribute table copied beside every exported shapefile:
a dBASE III table with one numeric field ID and one record (ID 1), for the one shape
of an export."""
import struct
import sys

fields = [(b"ID", b"N", 9, 0)]
records = [[b"1"]]

record_len = 1 + sum(f[2] for f in fields)
header_len = 32 + 32 * len(fields) + 1
out = bytearray()
# version 3, last update 2024-01-01, record count, header length, record length
out += struct.pack("<BBBBIHH20x", 0x03, 124, 1, 1, len(records), header_len, record_len)
for name, kind, width, decimals in fields:
    out += struct.pack("<11sc4xBB14x", name.ljust(11, b"\0"), kind, width, decimals)
out += b"\x0d"
for rec in records:
    out += b" "
    for (name, kind, width, decimals), value in zip(fields, rec):
        out += value.rjust(width) if kind == b"N" else value.ljust(width)
out += b"\x1a"
path = sys.argv[1] if len(sys.argv) > 1 else "data/def.dbf"
with open(path, "wb") as f:
    f.write(out)
