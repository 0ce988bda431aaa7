#!/usr/bin/python3
"""Writes N document sources of varied content, the same for the same seed.

    compose_corpus.py N OUT [--seed S] [--swcompose PATH] [--damage KIND]

With --damage every document ends with the end code and carries one kind of
the flaws that real archives hold, which a reader must still take for a
(damaged) document: odd-ruler (a ruler whose byte count is not 3 bytes a
stop), size-0 (a printer font of size 0), tab-0 (a tab record of length 0),
stray (a few stray control bytes in the text), symbols (code page 437's
symbols below 0x20: a contents page of "\u00a7 N" lines, a list bulleted with
0x07), slack (the disk slack after a file carved from a floppy image) and
edges (values at the edges of what the reader takes: alignment 5 and 255,
spacing 255, 33 stops, ruler numbers 0 and -1, a level word of 0, lead words
of 0x8000). none gives the same documents, each with its end code.

Each OUT/docNNN.swsrc mixes what real documents hold: printer fonts with
attribute words, running headers and footers with fields, rulers and tabs,
line records, page layout records, text blocks, font switches, marks,
breaks, code-page characters. With --swcompose each is also composed to
OUT/docNNN.sw. The corpus is for comparing outputs across changes and for
checks that every real document is taken for one.
"""
import argparse
import os
import random
import subprocess
import sys

WORDS = ("the stock of brass hinges rose by a tenth over the quarter while sales kept pace "
         "with last year and the count at the end of March found nothing missing in any of "
         "the three branches Harbour Street Supplies report letter dear madam yours faithfully "
         "invoice total 1,234 12.50 (net) 4-6 weeks #7 *urgent* _note_ <copy> [draft] a&b").split()
TYPED = ("Stra\\xE1e", "caf\\x82", "\\x9C4.50", "\\xC9\\xCD\\xBB", "\\xAB", "na\\xEFve")


def words(rng, low, high):
    return " ".join(rng.choice(WORDS) for _ in range(rng.randint(low, high)))


def quoted(text):
    return '"' + text.replace('\\', '\\\\').replace('"', '\\"') + '"'


def field_text(rng):
    parts = []
    for _ in range(rng.randint(1, 4)):
        kind = rng.random()
        if kind < 0.4:
            parts.append(words(rng, 1, 4))
        elif kind < 0.6:
            parts.append(rng.choice(("Page %p", "%d", "at %t", "%P")))
        elif kind < 0.8:
            parts.append("%%[%d]" % rng.randint(0, 4))
        else:
            parts.append(rng.choice(("100%", "%x", "%[", "\\0")))
    return " ".join(parts)


def document(rng):
    out = []
    if rng.random() < 0.7:
        out.append('header %s' % quoted(words(rng, 1, 5)))
    if rng.random() < 0.3:
        out.append('prelude 3 "\\x01\\x00\\x02"')
    for slot in range(rng.randint(0, 6)):
        name = rng.choice(("Roman 10", "Mono 10", "Courier 12", "Helvetica 14 Bold", "\\x01", "\\x02",
                           "Elite", "Roman 7 Superior", "Pica", "Script"))
        options = ["size=%d" % rng.choice((70, 85, 100, 120, 140))]
        if rng.random() < 0.5:
            options.append("attrs=0x%04x" % rng.choice((0x0040, 0x0400, 0x2000, 0x2400, 0x1000, 0x4040)))
        if rng.random() < 0.2:
            options.append("flags=%d" % rng.randint(1, 2))
        out.append("font %d %s %s" % (rng.randint(1, 9), quoted(name), " ".join(options)))
    if rng.random() < 0.1:
        out.append("short-font 0")
    if rng.random() < 0.5:
        out.append("header-footer %s %s" % (quoted(field_text(rng)), quoted(field_text(rng))))
    lines = rng.randint(1, 120) if rng.random() < 0.9 else rng.randint(500, 3000)
    for _ in range(lines):
        roll = rng.random()
        if roll < 0.08:
            stops = " ".join("%d:%d" % (rng.choice((1, 1, 2)), pos)
                             for pos in sorted(rng.sample(range(144, 12000, 144), rng.randint(1, 6))))
            out.append("ruler %s" % stops)
        elif roll < 0.12:
            out.append("page-layout %d 0 %d %d %d %d" % (rng.choice((0, 720, -360)), rng.choice((0, 720, 1440)),
                                                       rng.choice((9360, 10800)), rng.randint(0, 3),
                                                       rng.randint(0, 4)))
        elif roll < 0.17:
            out.append("line-record %d" % rng.randint(0, 3))
        elif roll < 0.19:
            out.append("text-block %s" % quoted(field_text(rng)))
        elif roll < 0.21:
            out.append("ruler-ref %d" % rng.randint(0, 45))
        pieces = rng.randint(1, 6)
        for _ in range(pieces):
            kind = rng.random()
            if kind < 0.55:
                out.append("text %s" % quoted(words(rng, 1, 12) + (" " if rng.random() < 0.7 else "")))
            elif kind < 0.65:
                out.append("tab")
            elif kind < 0.75:
                out.append("font-switch 0x%02x" % (rng.randint(0, 5) | rng.choice((0, 0, 0x20, 0x40, 0x80))))
            elif kind < 0.8:
                out.append("typed \"%s\"" % rng.choice(TYPED))
            elif kind < 0.83:
                out.append(rng.choice(("special-e8", "special-e9", "soft-break", "space-e4", "space-f0",
                                       "char-f6", "nothing-e1")))
            elif kind < 0.86:
                out.append('literal %d' % rng.randint(0, 255))
            elif kind < 0.88:
                out.append("tab-variant %d %d %d" % (rng.randint(0, 3), rng.randint(0, 3), rng.randint(0, 255)))
            else:
                out.append("space")
        end = rng.random()
        out.append("line-end" if end < 0.6 else "paragraph-end" if end < 0.85 else "break" if end < 0.93
                   else "line-end\nline-end")
    if rng.random() < 0.95:
        out.append("end")
    if rng.random() < 0.05:
        out.append('raw "trailing bytes"')
    return "\n".join(out) + "\n"


PRE_BODY = ("header ", "prelude ", "font ", "short-font", "raw-font ", "before-marker ")
DAMAGE = ("none", "odd-ruler", "size-0", "tab-0", "stray", "symbols", "slack", "edges")


def damaged(rng, kind):
    """A document of document(rng), ended, with one kind of flaw (DAMAGE)."""
    if rng.random() < 0.5:
        lines = [line for line in document(rng).splitlines() if line not in ("end", 'raw "trailing bytes"')]
    else:  # plain prose: no fonts, no running heads, nothing that shows a document before the flaw
        lines = []
        for _ in range(rng.randint(2, 40)):
            lines += ['text "%s"' % words(rng, 3, 14), rng.choice(("line-end", "line-end", "paragraph-end"))]
    body = next((n for n, line in enumerate(lines) if not line.startswith(PRE_BODY)), len(lines))
    pre, body = lines[:body], lines[body:]
    early = rng.random() < 0.5  # the flaw among the first lines, or anywhere

    def insert(statements):
        at = rng.randint(0, min(len(body), 2) if early else len(body))
        body[at:at] = statements

    if kind == "odd-ruler":
        insert(["ruler 1:720 2:1440 count=%d" % rng.choice((1, 2, 4, 5, 7, 8, -3))])
    elif kind == "size-0":
        pre.append('font %d "Roman 10" size=0' % rng.randint(1, 9))
    elif kind == "tab-0":
        insert(["tab-record %d length=0" % rng.randint(0, 2)])
    elif kind == "stray":
        for _ in range(rng.randint(1, 4)):
            insert(['text "\\x%02X"' % rng.choice((0x01, 0x02, 0x09, 0x0A, 0x0D, 0x1B, 0x1F, 0x7F))])
    elif kind == "symbols":
        if rng.random() < 0.5:
            contents = []
            for n in range(1, 15):
                contents += ['text "\\x15 %d %s %s %d"' % (n, words(rng, 1, 4), "." * rng.randint(3, 20), n * 2 + 1),
                             "line-end"]
            insert(contents)
        else:
            bullets = []
            for _ in range(rng.randint(3, 12)):
                bullets += ['text "\\x07 %s"' % words(rng, 1, 6), "line-end"]
            insert(bullets)
    elif kind == "edges":
        insert([rng.choice(("page-layout 0 0 720 10800 5 2", "page-layout 0 0 720 10800 255 255",
                            "ruler %s" % " ".join("1:%d" % (144 * (n + 1)) for n in range(33)),
                            "ruler-ref 0", "ruler-ref -1", "line-record 0 level=0"))])
        if rng.random() < 0.5:
            pre.append("short-font 0x8000")
    body.append("end")
    if kind == "slack":
        size = rng.choice((129, 512, 2048, 24 * 1024))
        fill = rng.random()
        if fill < 0.3:
            body.append('raw "\\0"*%d' % size)
        elif fill < 0.5:
            body.append('raw "\\xF6"*%d' % size)  # a freshly formatted disk
        elif fill < 0.8:
            body.append('raw "%s"' % "".join("\\x%02X" % rng.randint(0, 255) for _ in range(size)))
        else:  # the tail of an older text file
            text = ""
            while len(text) < size:
                text += words(rng, 4, 12) + "\\x0D\\x0A"
            body.append('raw "%s"' % text)
    return "\n".join(pre + body) + "\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("count", type=int)
    parser.add_argument("out")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--swcompose")
    parser.add_argument("--damage", choices=DAMAGE)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    rng = random.Random(args.seed)
    for n in range(args.count):
        source = os.path.join(args.out, "doc%03d.swsrc" % n)
        with open(source, "w") as f:
            f.write(document(rng) if args.damage is None else damaged(rng, args.damage))
        if args.swcompose:
            done = subprocess.run([args.swcompose, source, "-o", source[:-6] + ".sw"], capture_output=True, text=True)
            if done.returncode != 0:
                sys.exit("%s: %s" % (source, done.stderr.strip()))


if __name__ == "__main__":
    main()
