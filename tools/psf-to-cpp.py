#!/usr/bin/env python3
"""Converts a PSF console font (.psf.gz, PSF1 or PSF2 with a unicode table) to the code page 437
glyph table of the text display (src/platform/font_vga16.cpp).

usage: psf-to-cpp.py [INPUT.psf.gz [OUTPUT.cpp [FALLBACK.psf.gz ...]]]
Standard library only. Each of the 256 code page 437 bytes is looked up by its Unicode code point
in the unicode table of INPUT, then of each FALLBACK font in turn (none by default); byte 0x00
and code points no font has come out blank, each reported on stderr.
"""
import gzip
import os
import struct
import sys

DEFAULT_INPUT = "/usr/share/consolefonts/Uni2-VGA16.psf.gz"
DEFAULT_OUTPUT = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                              "..", "src", "platform", "font_vga16.cpp")
GLYPH_HEIGHT = 16

# Notice of the UNI-VGA font the glyphs come from, as Debian's console-setup gives it for
# u_vga16.bdf (/usr/share/doc/console-setup-linux/copyright.fonts.gz).
NOTICE = """Copyright © 2000, 2001 by Dmitry Bolkhovityanov.  All Rights Reserved.

Permission is hereby granted, free of charge, to any person obtaining a copy
of this software and associated documentation files (the "Software"), to deal
in the Software without restriction, including without limitation the rights
to use, copy, modify, merge, publish, distribute, sublicense, and/or sell
copies of the Software, and to permit persons to whom the Software is fur-
nished to do so, subject to the following conditions:

The above copyright notice and this permission notice shall be included in
all copies or substantial portions of the Software.

THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR
IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FIT-
NESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT.  IN NO EVENT SHALL THE
XFREE86 PROJECT BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER LIABILITY, WHETHER
IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT OF OR IN CON-
NECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE SOFTWARE.

Except as contained in this notice, the name of Dmitry Bolkhovityanov
shall not be used in advertising or otherwise to promote the sale, use
or other dealings in this Software without prior written authorization
from the Dmitry Bolkhovityanov.
"""

# Code page 437 byte -> Unicode code point (None: blank). 0x01..0x1F and 0x7F are the graphic
# symbols the display shows for those bytes.
CP437 = [None,
    0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
] + list(range(0x20, 0x7F)) + [
    0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
]
assert len(CP437) == 256


class FontError(Exception):
    pass


def parse_psf1(data):
    """Returns (glyphs, {code point: glyph index}) of a PSF1 font."""
    if len(data) < 4:
        raise FontError("PSF1 header truncated")
    mode, charsize = data[2], data[3]
    count = 512 if mode & 0x01 else 256
    start = 4
    glyphs = [data[start + i * charsize:start + (i + 1) * charsize] for i in range(count)]
    if len(glyphs[-1]) != charsize:
        raise FontError("PSF1 glyph data truncated")
    if charsize != GLYPH_HEIGHT:
        raise FontError(f"glyphs are {charsize} bytes, need 8x{GLYPH_HEIGHT}")
    if not mode & 0x06:
        raise FontError("PSF1 font has no unicode table")
    table = {}
    pos = start + count * charsize
    for index in range(count):
        in_sequence = False
        while True:
            if pos + 2 > len(data):
                raise FontError("PSF1 unicode table truncated")
            (value,) = struct.unpack_from("<H", data, pos)
            pos += 2
            if value == 0xFFFF:
                break
            if value == 0xFFFE:  # combining sequences follow: not single code points
                in_sequence = True
            elif not in_sequence:
                table.setdefault(value, index)
    return glyphs, table


def parse_psf2(data):
    """Returns (glyphs, {code point: glyph index}) of a PSF2 font."""
    if len(data) < 32:
        raise FontError("PSF2 header truncated")
    _, _, headersize, flags, count, charsize, height, width = struct.unpack_from("<8I", data, 0)
    if width > 8 or height != GLYPH_HEIGHT or charsize != GLYPH_HEIGHT:
        raise FontError(f"glyphs are {width}x{height}, need 8x{GLYPH_HEIGHT}")
    if not flags & 0x01:
        raise FontError("PSF2 font has no unicode table")
    end = headersize + count * charsize
    if end > len(data):
        raise FontError("PSF2 glyph data truncated")
    glyphs = [data[headersize + i * charsize:headersize + (i + 1) * charsize]
              for i in range(count)]
    table = {}
    entries = data[end:].split(b"\xff")
    if len(entries) < count:
        raise FontError("PSF2 unicode table truncated")
    for index in range(count):
        singles = entries[index].split(b"\xfe")[0]  # sequences after 0xFE are left out
        for char in singles.decode("utf-8", errors="strict"):
            table.setdefault(ord(char), index)
    return glyphs, table


def read_font(path):
    with gzip.open(path, "rb") if path.endswith(".gz") else open(path, "rb") as f:
        data = f.read()
    if data[:2] == b"\x36\x04":
        return parse_psf1(data)
    if data[:4] == b"\x72\xb5\x4a\x86":
        return parse_psf2(data)
    raise FontError("not a PSF font")


def find_glyph(fonts, code):
    """The glyph of code in the first of fonts (each (glyphs, table)) that has it, or None."""
    for glyphs, table in fonts:
        if code in table:
            return bytes(glyphs[table[code]])
    return None


def cp437_glyphs(fonts):
    """Returns 256 glyphs of 16 bytes and the bytes left blank because no font has them."""
    out, missing = [], []
    for byte, code in enumerate(CP437):
        glyph = None if code is None else find_glyph(fonts, code)
        if code is not None and glyph is None:
            missing.append(byte)
        out.append(glyph if glyph is not None else bytes(GLYPH_HEIGHT))
    return out, missing


def render(glyphs, missing, sources):
    assert "*/" not in NOTICE
    lines = [
        "// Code page 437 glyphs, 8x16, generated by tools/psf-to-cpp.py from "
        + ", ".join(path.rsplit("/", 1)[-1] for path in sources) + ".",
        "/*",
        NOTICE.rstrip("\n"),
        "*/",
        '#include "platform/display.h"',
        "",
        "namespace zp {",
        "",
        "const uint8_t* Glyph(uint8_t ch) {",
        "  // 256 glyphs of 16 rows, bit 7 the leftmost pixel.",
        "  static constexpr uint8_t kGlyphs[256 * 16] = {",
    ]
    for byte, glyph in enumerate(glyphs):
        code = CP437[byte]
        if code is None:
            name = "blank"
        else:
            name = f"U+{code:04X}" + (" missing: blank" if byte in missing else "")
        rows = ", ".join(f"0x{b:02X}" for b in glyph)
        lines.append(f"      {rows},  // 0x{byte:02X} {name}")
    lines += [
        "  };",
        "  return kGlyphs + static_cast<int>(ch) * 16;",
        "}",
        "",
        "}  // namespace zp",
        "",
    ]
    return "\n".join(lines)


def main(argv):
    if any(arg in ("-h", "--help") for arg in argv[1:]):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    sources = [argv[1] if len(argv) > 1 else DEFAULT_INPUT] + argv[3:]
    target = argv[2] if len(argv) > 2 else DEFAULT_OUTPUT
    fonts = []
    for source in sources:
        try:
            fonts.append(read_font(source))
        except (OSError, EOFError, FontError, UnicodeDecodeError) as e:
            print(f"psf-to-cpp: {source}: {e}", file=sys.stderr)
            return 1
    glyphs, missing = cp437_glyphs(fonts)
    for byte in missing:
        print(f"psf-to-cpp: no glyph for 0x{byte:02X} (U+{CP437[byte]:04X}); left blank",
              file=sys.stderr)
    with open(target, "w", encoding="utf-8") as f:
        f.write(render(glyphs, missing, sources))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
