#!/usr/bin/env python3
"""Writes src/console/cp932_table.h, the tables of the CP932 converter.

    scripts/gen-cp932.py            writes the table
    scripts/gen-cp932.py --check    exits 1 when the committed table differs

CP932 is Microsoft's code page 932: Shift-JIS with the NEC row 13, the NEC
selection of IBM extensions (lead bytes 0xED and 0xEE), the IBM extensions
(0xFA to 0xFC) and the user-defined area (0xF0 to 0xF9, private use).  The
characters come from Python's own "cp932" codec, which anyone can run to
check them.

Three choices are the converter's own:
  - A single byte is a character only when it is ASCII or a half-width
    katakana.  The codec, as Windows does, gives 0x80 the C1 control U+0080
    and 0xA0, 0xFD, 0xFE and 0xFF private code points of their own; none of
    them is a character, and iconv refuses them.
  - From a character back to CP932, where several codes stand for one
    character, the code is the one WideCharToMultiByte gives: JIS X 0208
    first, then NEC row 13, then the IBM extensions, then the NEC selection
    of them.  (The codec itself prefers the NEC selection.)
  - Six characters go to CP932 one way, as the codec and iconv take them:
    those that Shift-JIS's own mapping (the "shift_jis" codec) reads from
    a code that CP932 reads as another, such as U+301C WAVE DASH from
    0x8160, which CP932 reads as U+FF5E FULLWIDTH TILDE.  Text written on
    a system of that mapping converts; WideCharToMultiByte refuses them.
"""
import os
import sys

TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "console", "cp932_table.h")
TRAILS = range(0x40, 0xFD)  # every trail byte a two-byte code may have
NONE = 0xFFFF               # no character
LEAD = 0xFFFE               # in the single-byte table: a lead byte


def decode(code):
    try:
        text = code.decode("cp932")
    except UnicodeDecodeError:
        return None
    if len(text) != 1:
        sys.exit(f"gen-cp932: {code.hex()} decodes to {len(text)} characters")
    return ord(text)


def lead_bytes():
    """The bytes that begin a two-byte code: those that are no character alone."""
    return [b for b in range(256) if decode(bytes([b])) is None]


def single_character(byte):
    c = decode(bytes([byte]))
    if c is None or 0x80 <= c <= 0x9F or 0xE000 <= c <= 0xF8FF:
        return None
    return c


def rank(code):
    """Which of several codes for one character WideCharToMultiByte gives: the lowest."""
    if code < 0x100:
        return 0
    lead = code >> 8
    if lead == 0x87:
        return 2  # NEC row 13
    if 0xFA <= lead <= 0xFC:
        return 3  # IBM extensions
    if 0xED <= lead <= 0xEE:
        return 4  # NEC-selected IBM extensions
    return 1      # JIS X 0208, and the user-defined area, which nothing else maps to


def build():
    leads = lead_bytes()
    expected = list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD))
    if leads != expected:
        sys.exit("gen-cp932: the codec's lead bytes are not 0x81-0x9F and 0xE0-0xFC")
    single = []
    for b in range(256):
        c = LEAD if b in leads else single_character(b)
        single.append(NONE if c is None else c)
    double = []
    for lead in leads:
        row = []
        for t in TRAILS:
            c = decode(bytes([lead, t]))
            if c is not None and c > 0xFFFF:
                sys.exit(f"gen-cp932: {lead:02x}{t:02x} is beyond the BMP")
            row.append(NONE if c is None else c)
        double.append(row)

    chosen = {}
    def offer(code, c):
        if c not in chosen or rank(code) < rank(chosen[c]):
            chosen[c] = code
        elif rank(code) == rank(chosen[c]):
            sys.exit(f"gen-cp932: U+{c:04X} has two codes of one rank")
    for b in range(256):
        if single[b] not in (NONE, LEAD):
            offer(b, single[b])
    for i, lead in enumerate(leads):
        for j, t in enumerate(TRAILS):
            if double[i][j] != NONE:
                offer(lead << 8 | t, double[i][j])
    by_character = [chosen[c] for c in sorted(chosen)]

    one_way = []
    for lead in leads:
        for t in TRAILS:
            code = bytes([lead, t])
            try:
                c = ord(code.decode("shift_jis"))
            except UnicodeDecodeError:
                continue
            if c in chosen:
                continue
            if chr(c).encode("cp932") != code:
                sys.exit(f"gen-cp932: the codec does not take U+{c:04X} to {code.hex()}")
            one_way.append((c, lead << 8 | t))
    if len(one_way) != 6:
        sys.exit(f"gen-cp932: {len(one_way)} characters one way, not the six of JIS's mapping")
    return leads, single, double, by_character, len(chosen), sorted(one_way)


def rows(values, per_line, width):
    items = [f"0x{v:0{width}X}" for v in values]
    return "\n".join("    " + ", ".join(items[i:i + per_line]) + "," for i in range(0, len(items), per_line))


def render():
    leads, single, double, by_character, count, one_way = build()
    out = [
        "// The tables of the CP932 converter (console/cp932.cpp).  Generated by",
        "// scripts/gen-cp932.py from Python's cp932 codec: do not edit; run",
        "//   python3 scripts/gen-cp932.py",
        "// and commit what it writes.  The script says which choices are the",
        "// converter's own.",
        "#pragma once",
        "",
        "#include <cstdint>",
        "",
        "namespace cp932_table {",
        "",
        f"constexpr uint16_t kNone = 0x{NONE:04X};  // no character",
        f"constexpr uint16_t kLead = 0x{LEAD:04X};  // a lead byte, in kSingle",
        "constexpr unsigned kFirstTrail = 0x40;",
        f"constexpr unsigned kTrailCount = {len(TRAILS)};  // 0x40 to 0xFC",
        f"constexpr unsigned kLeadCount = {len(leads)};    // 0x81 to 0x9F, 0xE0 to 0xFC",
        f"constexpr unsigned kCharacterCount = {count};",
        "",
        "// The character of each byte alone: kLead for a lead byte, kNone for a",
        "// byte that is no character.",
        "constexpr uint16_t kSingle[256] = {",
        rows(single, 8, 4),
        "};",
        "",
        "// The character of each two-byte code, [lead][trail - kFirstTrail], the",
        "// leads in order; kNone for a code that is no character.",
        "constexpr uint16_t kDouble[kLeadCount][kTrailCount] = {",
    ]
    for lead, row in zip(leads, double):
        out.append(f"    {{  // 0x{lead:02X}")
        out.append("    " + rows(row, 8, 4).replace("\n", "\n    "))
        out.append("    },")
    out += [
        "};",
        "",
        "// Every character's code (a byte, or lead << 8 | trail), ordered by the",
        "// character; of several codes for one character, the one",
        "// WideCharToMultiByte gives.",
        "constexpr uint16_t kByCharacter[kCharacterCount] = {",
        rows(by_character, 8, 4),
        "};",
        "",
        "// The characters that go to a code one way, ordered by the character:",
        "// {character, code}; the code reads back as another character.",
        f"constexpr unsigned kOneWayCount = {len(one_way)};",
        "constexpr uint16_t kOneWay[kOneWayCount][2] = {",
        "\n".join(f"    {{0x{c:04X}, 0x{code:04X}}}," for c, code in one_way),
        "};",
        "",
        "}  // namespace cp932_table",
        "",
    ]
    return "\n".join(out)


def main():
    text = render()
    if sys.argv[1:] == ["--check"]:
        with open(TABLE, encoding="ascii") as f:
            if f.read() != text:
                sys.exit("gen-cp932: src/console/cp932_table.h is not what scripts/gen-cp932.py writes")
        return
    if sys.argv[1:]:
        sys.exit("usage: scripts/gen-cp932.py [--check]")
    with open(TABLE, "w", encoding="ascii") as f:
        f.write(text)


if __name__ == "__main__":
    main()
