#!/usr/bin/env python3
"""Writes the message catalogue's tables from src/console/messages.txt.

    scripts/gen-catalogue.py            writes the files below
    scripts/gen-catalogue.py --check    exits 1 when a committed file differs

messages.txt holds every entry of the catalogue, in the order of the table:
its name and what it is for, then its Japanese text ("ja") and its English
one ("en"), each a quoted text with the C escapes \\n, \\r, \\" and \\\\, and
continued by further quoted lines as C continues a literal.  Lines that
begin with "#" are comments; "## words" also heads a group of the names.

It writes
  include/diskregen/messages.h   the names (enum MessageId) and the languages
  src/console/catalogue_table.h  the texts: the Japanese ones as the bytes of
                                 code page 932 (Python's own "cp932" codec),
                                 each below its UTF-8 in a comment
and, in README.md, docs/man/diskregen.1 and docs/man/diskpack.1, the tables
of the reasons on standard error between the lines that mark them (the
rest of each document is its own).
"""
import os
import re
import sys
import textwrap

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
SOURCE = os.path.join(ROOT, "src", "console", "messages.txt")
NAMES = os.path.join(ROOT, "include", "diskregen", "messages.h")
TABLE = os.path.join(ROOT, "src", "console", "catalogue_table.h")
README = os.path.join(ROOT, "README.md")
DISKREGEN_MAN = os.path.join(ROOT, "docs", "man", "diskregen.1")
DISKPACK_MAN = os.path.join(ROOT, "docs", "man", "diskpack.1")
# Where the documents' tables of the reasons go: between these lines.
README_MARKS = ("<!-- The reasons on standard error, made by scripts/gen-catalogue.py from src/console/messages.txt. -->",
                "<!-- End of the reasons. -->")
MAN_MARKS = ('.\\" The reasons on standard error, made by scripts/gen-catalogue.py from src/console/messages.txt.',
             '.\\" End of the reasons.')
# The first group of the catalogue is the console's own, which the
# documents list by hand; diskpack's groups begin with this.
DISKPACK_GROUP = "diskpack:"


def fail(line_number, why):
    sys.exit(f"gen-catalogue: messages.txt:{line_number}: {why}")


def unquote(text, line_number):
    if len(text) < 2 or text[0] != '"' or text[-1] != '"':
        fail(line_number, "a text is quoted: " + text)
    out = []
    i = 1
    while i < len(text) - 1:
        c = text[i]
        if c == "\\":
            i += 1
            e = text[i]
            if e not in 'nr"\\':
                fail(line_number, "unknown escape \\" + e)
            out.append({"n": "\n", "r": "\r", '"': '"', "\\": "\\"}[e])
        elif c == '"':
            fail(line_number, "a quote inside a text is written \\\"")
        else:
            out.append(c)
        i += 1
    return "".join(out)


def read_entries():
    entries = []  # (kind, ...): ("group", words) or ("entry", name, comment, ja, en)
    current = None
    language = None
    joining = False
    with open(SOURCE, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            if line.startswith("## "):
                # Lines of one heading in a row make one heading.
                if entries and entries[-1][0] == "group" and current is None and joining:
                    entries[-1] = ("group", entries[-1][1] + " " + line[3:].strip())
                else:
                    entries.append(("group", line[3:].strip()))
                current = None
                joining = True
                continue
            joining = False
            if not line.strip() or line.startswith("#"):
                continue
            m = re.match(r"^(MSG_[A-Z0-9_]+)(?:\s+(.*))?$", line)
            if m:
                current = {"name": m.group(1), "comment": (m.group(2) or "").strip(), "ja": None, "en": None,
                           "line": number, "listed": True}
                entries.append(("entry", current))
                language = None
                continue
            m = re.match(r'^\s+(ja|en)\s+(".*")\s*$', line)
            if m and current is not None:
                language = m.group(1)
                if current[language] is not None:
                    fail(number, f"{current['name']} has two {language} texts")
                current[language] = unquote(m.group(2), number)
                continue
            if re.match(r"^\s+listed\s+no\s*$", line) and current is not None:
                current["listed"] = False
                continue
            m = re.match(r'^\s+(".*")\s*$', line)
            if m and current is not None and language is not None:
                current[language] += unquote(m.group(1), number)
                continue
            fail(number, "not an entry, a text or a comment: " + line)
    names = set()
    for kind, *rest in entries:
        if kind != "entry":
            continue
        e = rest[0]
        if e["name"] in names:
            fail(e["line"], e["name"] + " twice")
        names.add(e["name"])
        for language in ("ja", "en"):
            if e[language] is None:
                fail(e["line"], f"{e['name']} has no {language} text")
        if any(ord(c) > 0x7F for c in e["en"]):
            fail(e["line"], e["name"] + ": an English text is ASCII")
        check_conversions(e)
        try:
            e["ja"].encode("cp932")
        except UnicodeEncodeError as error:
            fail(e["line"], f"{e['name']}: not in code page 932: {error}")
    return entries


def conversions(text):
    """The values text takes, in the order it takes them: each conversion
    ("%s", "%.0f", "%2$s"; not "%%") the next value, or the numbered one."""
    taken = []
    numbered = []
    i = 0
    while i < len(text):
        if text[i] != "%":
            i += 1
            continue
        if text[i + 1:i + 2] == "%":
            i += 2
            continue
        j = i + 1
        while j < len(text) and not text[j].isalpha():
            j += 1
        m = re.match(r"^(\d)\$$", text[i + 1:j])
        numbered.append(m is not None)
        taken.append(int(m.group(1)) if m else len(taken) + 1)
        i = j + 1
    return taken, numbered


def check_conversions(e):
    for language in ("ja", "en"):
        taken, numbered = conversions(e[language])
        if any(numbered) and not all(numbered):
            fail(e["line"], f"{e['name']}: {language}: number every conversion or none")
    if sorted(conversions(e["ja"])[0]) != sorted(conversions(e["en"])[0]):
        fail(e["line"], f"{e['name']}: the Japanese and English texts take other values")


def c_literal(data, cp932=False):
    """data (bytes) as a C string literal: printable ASCII as it is, line ends
    as \\n and \\r, every other byte as \\xHH; in CP932 both bytes of a
    two-byte character (whose second may be ASCII) too."""
    out = ['"']
    hex_before = False  # a hex escape just ended: a hex digit next would join it
    i = 0
    while i < len(data):
        b = data[i]
        if cp932 and (0x81 <= b <= 0x9F or 0xE0 <= b <= 0xFC) and i + 1 < len(data):
            out.append("\\x%02X\\x%02X" % (b, data[i + 1]))
            hex_before = True
            i += 2
            continue
        i += 1
        ch = chr(b)
        if b >= 0x80 or (b < 0x20 and ch not in "\n\r") or b == 0x7F:
            out.append("\\x%02X" % b)
            hex_before = True
            continue
        if hex_before and ch in "0123456789abcdefABCDEF":
            out.append('""')
        hex_before = False
        out.append({"\n": "\\n", "\r": "\\r", '"': '\\"', "\\": "\\\\"}.get(ch, ch))
    out.append('"')
    return "".join(out)


def shown(text):
    """text for a one-line comment: line ends written as \\n and \\r."""
    line = text.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r")
    return line + " " if line.endswith("\\") else line  # a final backslash would continue the comment


def names_header(entries):
    lines = [
        "// The names of the entries of the message catalogue, in the order of its",
        "// table, and its languages.  Generated by scripts/gen-catalogue.py from",
        "// src/console/messages.txt, which holds each entry's texts: do not edit;",
        "// change messages.txt, run",
        "//   python3 scripts/gen-catalogue.py",
        "// and commit what it writes.",
        "#pragma once",
        "",
        "#include <cstdint>",
        "",
        "enum MessageId {",
    ]
    for kind, *rest in entries:
        if kind == "group":
            lines.append("")
            lines.extend("    // " + l for l in textwrap.wrap(rest[0], 72))
            continue
        e = rest[0]
        lines.append(f"    {e['name']}," + (f"  // {e['comment']}" if e["comment"] else ""))
    lines += [
        "    MSG_COUNT",
        "};",
        "",
        "// The languages of the catalogue.  Japanese, the program's own, is 0, so",
        "// that a zero-filled RunState speaks it.",
        "enum Language : uint8_t { kLanguageJapanese = 0, kLanguageEnglish = 1 };",
        "",
    ]
    return "\n".join(lines)


def table_header(entries):
    lines = [
        "// The texts of the message catalogue (console/catalogue.cpp), in the order",
        "// of its names (diskregen/messages.h).  Generated by",
        "// scripts/gen-catalogue.py from src/console/messages.txt: do not edit;",
        "// change messages.txt, run",
        "//   python3 scripts/gen-catalogue.py",
        "// and commit what it writes.  The Japanese texts are the bytes of code",
        "// page 932, each below its UTF-8.",
        "#pragma once",
        "",
        '#include "diskregen/messages.h"',
        "",
        "namespace catalogue_table {",
        "",
    ]
    for language, label in (("ja", "kJapanese"), ("en", "kEnglish")):
        lines.append(f"constexpr const char* {label}[MSG_COUNT] = {{")
        for kind, *rest in entries:
            if kind != "entry":
                continue
            e = rest[0]
            if language == "ja":
                lines.append(f"    // {e['name']}: {shown(e['ja'])}")
                lines.append(f"    {c_literal(e['ja'].encode('cp932'), True)},")
            else:
                lines.append(f"    /* {e['name']} */ {c_literal(e['en'].encode('ascii'))},")
        lines.append("};")
        lines.append("")
    lines.append("}  // namespace catalogue_table")
    lines.append("")
    return "\n".join(lines)


def documented(text):
    """text as the documents show it: its values as {1}, {2}... in the order
    the English text names them (a Japanese text may name them in another),
    its line ends as blanks."""
    out = []
    named = 0
    i = 0
    while i < len(text):
        c = text[i]
        if c == "%" and text[i + 1:i + 2] == "%":
            out.append("%")
            i += 2
            continue
        if c == "%":
            j = i + 1
            while j < len(text) and not text[j].isalpha():
                j += 1
            m = re.match(r"^(\d)\$$", text[i + 1:j])
            if m:
                number = int(m.group(1))
            else:
                named += 1
                number = named
            out.append("{%d}" % number)
            i = j + 1
            continue
        out.append(" " if c in "\r\n" else c)
        i += 1
    return re.sub(" +", " ", "".join(out)).strip()


def values_note(comment, entries):
    """What an entry's comment says of its values, for the documents: an
    entry it names ("MSG_WORD_DEVICE", "MSG_CAUSE_IN_...") by its English
    words."""
    english = {e["name"]: documented(e["en"]) for kind, *rest in entries if kind == "entry" for e in rest}

    note = re.sub(r"%s = ", "values: ", comment)
    note = re.sub(r"\s*\(MSG_[A-Z0-9_]+\.\.\.\)", "", note)  # a family of entries: the one the run gives
    return re.sub(r"MSG_[A-Z0-9_]+", lambda m: '"' + english.get(m.group(0), m.group(0)).strip() + '"', note)


def groups_of(entries, diskpack):
    """(heading, [entries]) of the reasons' groups: the program's or diskpack's."""
    groups = []
    for kind, *rest in entries:
        if kind == "group":
            groups.append((rest[0], []))
        elif groups:
            groups[-1][1].append(rest[0])
    groups = groups[1:]  # the console's own are listed by hand
    return [(h, [e for e in es if e["listed"]]) for h, es in groups if h.startswith(DISKPACK_GROUP) == diskpack]


def readme_tables(entries):
    lines = [README_MARKS[0], ""]
    for diskpack in (False, True):
        for heading, es in groups_of(entries, diskpack):
            lines += ["*" + heading.replace("*", "\\*") + "*", "", "| Japanese | English | Values and use |", "|---|---|---|"]
            cell = lambda t: t.replace("\\", "\\\\").replace("|", "\\|").replace("*", "\\*").replace("<", "&lt;")
            for e in es:
                lines.append(f"| {cell(documented(e['ja']))} | {cell(documented(e['en']))} | {cell(values_note(e['comment'], entries))} |")
            lines.append("")
    lines.append(README_MARKS[1])
    return "\n".join(lines)


def roff(text, japanese=False):
    """text for a tbl cell of a manual page; Japanese may break after every
    character, as the hand-made tables let it."""
    out = []
    for c in text:
        if c == "\\":
            out.append("\\e")
        elif c == "-":
            out.append("\\-")
        else:
            out.append(c)
            if japanese and ord(c) > 0x7F:
                out.append("\\:")
    line = "".join(out)
    return "\\&" + line if line[:1] in (".", "'") else line


def man_tables(entries, diskpack):
    lines = [MAN_MARKS[0]]
    for heading, es in groups_of(entries, diskpack):
        lines += [".PP"] + [roff(l) for l in textwrap.wrap(heading, 76)] + [".PP", ".na", ".TS", "allbox;",
                                                                           "lw(18) lw(18) lw(22)."]
        for e in es:
            lines += ["T{", roff(documented(e["ja"]), True), "T}\tT{", roff(documented(e["en"])), "T}\tT{",
                      roff(values_note(e["comment"], entries)), "T}"]
        lines += [".TE", ".ad"]
    lines.append(MAN_MARKS[1])
    return "\n".join(lines)


def with_tables(path, marks, tables):
    """The document at path with what stands between marks replaced."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    start = text.find(marks[0])
    end = text.find(marks[1])
    if start < 0 or end < start:
        sys.exit(f"gen-catalogue: {os.path.relpath(path, ROOT)} has not the lines that mark the reasons' tables")
    return text[:start] + tables + text[end + len(marks[1]):]


def main():
    entries = read_entries()
    outputs = {NAMES: names_header(entries), TABLE: table_header(entries),
               README: with_tables(README, README_MARKS, readme_tables(entries)),
               DISKREGEN_MAN: with_tables(DISKREGEN_MAN, MAN_MARKS, man_tables(entries, False)),
               DISKPACK_MAN: with_tables(DISKPACK_MAN, MAN_MARKS, man_tables(entries, True))}
    if sys.argv[1:] == ["--check"]:
        stale = [p for p, text in outputs.items() if not os.path.exists(p) or open(p, encoding="utf-8").read() != text]
        for p in stale:
            print(f"gen-catalogue: {os.path.relpath(p, ROOT)} differs from what messages.txt makes", file=sys.stderr)
        sys.exit(1 if stale else 0)
    if sys.argv[1:]:
        sys.exit("usage: scripts/gen-catalogue.py [--check]")
    for path, text in outputs.items():
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


if __name__ == "__main__":
    main()
