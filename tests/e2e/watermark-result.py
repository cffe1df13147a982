#!/usr/bin/env python3
# watermark-result.py FILE: the network build's A4 watermark result (standard class, 1-bit BMP
# as the watermark tool writes it) with ink in one box of the page, thousandths 560-880 across
# and 840-940 down; the rest is paper.
import struct, sys
w, h = 4960, 7016
stride = (w + 31) // 32 * 4
x0, x1, y0, y1 = int(0.56 * w), int(0.88 * w), int(0.84 * h), int(0.94 * h)
ink_row = bytearray(stride)
for x in range(x0, x1):
    ink_row[x // 8] |= 0x80 >> (x % 8)
rows = b"".join(bytes(ink_row) if y0 <= h - 1 - r < y1 else bytes(stride) for r in range(h))
offset = 14 + 40 + 8
header = b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset)
info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 1, 0, len(rows), 23622, 23622, 2, 0)
open(sys.argv[1], "wb").write(header + info + b"\xff\xff\xff\x00\x00\x00\x00\x00" + rows)
