#!/usr/bin/python3
"""A corpus of letters, memos and reports whose line structure is known, and
the measure of how the paragraph rule reads it back.

    paragraph_corpus.py make N OUT [--seed S] [--swcompose PATH]
    paragraph_corpus.py measure OUT --swconv PATH [--errors] [--max-wrong PERCENT]
    paragraph_corpus.py check N OUT --swcompose PATH --swconv PATH [--seed S] [--max-wrong PERCENT]

`make` writes OUT/docNNN.swsrc and, beside it, OUT/docNNN.expect.json: every
line the reader will send, in order, with its text, the kind of block it
belongs to and how it meets the line before it ("first" after a blank line
or at the start, "joined" where the writer's word processor wrapped it,
"kept" where the writer ended it by hand). With --swcompose each source is
also composed to OUT/docNNN.sw.

`measure` converts every OUT/docNNN.sw with `swconv -t pandoc`, reads the
paragraphs back and counts the breaks between two lines that are not blank
that come out wrong: joined where they were kept, and kept where they were
joined. Running texts (headers, footers) are checked to sit in their Div
and nowhere else. With --max-wrong it fails (exit 1) above that share of
wrong breaks, or where a box-drawn line is joined, a running text is out of
place or a document's text does not line up with what was expected.

`check` is `make` and `measure --max-wrong` in one: the fixed sample the
test suite runs.
"""
import argparse
import json
import os
import random
import subprocess
import sys

# --- text ------------------------------------------------------------------

SUBJECTS = ("the stock held at the three branches", "the carriage of the shelving units", "our invoice of 2 April",
            "the count at the end of the quarter", "the new supplier of brass fittings", "the Northgate order",
            "the price list for the coming year", "the repairs to the warehouse roof", "your account with us",
            "the delivery van", "the staff rota for the holiday weeks", "the cost of insurance",
            "the returns from the Fareham branch", "the meeting of branch managers", "the annual stocktaking")
VERBS = ("rose by a tenth over", "fell slightly during", "has been delayed until", "will be reviewed before",
         "was agreed at", "kept pace with", "came to less than we expected in", "is to be settled by",
         "depends on the figures for", "was discussed again at", "will reach you by", "has not changed since")
TIMES = ("the quarter before", "the end of March", "the first week of May", "last year", "the next meeting",
         "the spring", "Friday", "the close of business on Thursday", "the summer months", "the new year")
CLAUSES = ("although the carrier has told us otherwise", "as you asked in your letter", "which we regret",
           "so that the branches can plan ahead", "and nothing was found missing", "despite the weather",
           "if the units are needed sooner", "unless you tell us otherwise", "as in previous years",
           "according to the accounts office", "with the usual discount of five per cent",
           "before the figures go to the auditors")
LONG_WORDS = ("arrangements", "correspondence", "administration", "specifications", "reconciliation",
              "manufacturers", "responsibility", "understanding", "consignment", "documentation",
              "approximately", "international", "requirements", "satisfactory", "transportation")
NAMES = ("Mrs P. Okafor", "Mr J. Whitfield", "Ms A. Lindqvist", "Mr R. Castellano", "Dr H. Mbeki",
         "Mrs E. Fairbrother", "Mr T. Nakamura", "Miss L. Ashworth")
PEOPLE = ("Daniel Reyes", "Margaret Holloway", "Samuel Oduya", "Clare Pemberton", "Victor Albescu")
TITLES = ("Accounts office", "Branch manager, Portsea", "Sales director", "Stock controller", "Office manager")
FIRMS = ("Northgate Hardware Ltd", "Fareham Building Supplies", "Havant Timber & Tools", "Solent Ironmongery",
         "Cosham Garden Centre", "Emsworth Marine Stores")
STREETS = ("3 Mill Lane", "14 Harbour Street", "27 Station Road", "Unit 5, Brambles Estate", "The Old Forge",
           "112 London Road")
TOWNS = ("Northgate NG4 2PL", "Portsea PO1 3AB", "Fareham PO16 7XY", "Havant PO9 1QT", "Waterlooville PO7 6BJ")
MONTHS = ("January", "February", "March", "April", "May", "June", "July", "September", "October", "November")
HEADINGS = ("Summary", "Background", "Stock levels", "Costs", "Staffing", "Deliveries", "Recommendations",
            "Next steps", "Findings", "The branches", "Insurance", "Outstanding orders")
ITEMS = ("hinges", "shelving units", "brass screws", "padlocks", "hand saws", "paint brushes", "wall plugs",
         "garden hoses", "door handles", "spirit levels")
# Code page 437 bytes of the box-drawing characters, with their glyphs.
BOX_SINGLE = {"tl": (0xDA, "\u250c"), "tr": (0xBF, "\u2510"), "bl": (0xC0, "\u2514"), "br": (0xD9, "\u2518"),
              "h": (0xC4, "\u2500"), "v": (0xB3, "\u2502"), "t": (0xC2, "\u252c"), "b": (0xC1, "\u2534"),
              "l": (0xC3, "\u251c"), "r": (0xB4, "\u2524"), "x": (0xC5, "\u253c")}
BOX_DOUBLE = {"tl": (0xC9, "\u2554"), "tr": (0xBB, "\u2557"), "bl": (0xC8, "\u255a"), "br": (0xBC, "\u255d"),
              "h": (0xCD, "\u2550"), "v": (0xBA, "\u2551"), "t": (0xCB, "\u2566"), "b": (0xCA, "\u2569"),
              "l": (0xCC, "\u2560"), "r": (0xB9, "\u2563"), "x": (0xCE, "\u256c")}
ACCENTED = {"\u00e9": 0x82, "\u00fc": 0x81, "\u00e8": 0x8A, "\u00f6": 0x94, "\u00a3": 0x9C}


def sentence(rng):
    s = "%s %s %s" % (rng.choice(SUBJECTS), rng.choice(VERBS), rng.choice(TIMES))
    if rng.random() < 0.4:
        s += ", " + rng.choice(CLAUSES)
    if rng.random() < 0.25:
        s += "; the " + rng.choice(LONG_WORDS) + " " + rng.choice(("are in hand", "will follow", "were sent"))
    if rng.random() < 0.15:
        s += " (about \u00a3%d,%03d)" % (rng.randint(1, 40), rng.randint(0, 999))
    if rng.random() < 0.1:
        s += ", caf\u00e9 and all"
    return s[0].upper() + s[1:] + "."


def paragraph_words(rng, low, high, two_spaces):
    sentences = [sentence(rng) for _ in range(rng.randint(low, high))]
    words = []
    for s in sentences:
        parts = s.split(" ")
        for i, w in enumerate(parts):
            # A word, and the spaces that follow it inside the paragraph.
            gap = 2 if (two_spaces and i == len(parts) - 1) else 1
            words.append((w, gap))
    return words


def wrap(words, width, first_offset=0, rest_offset=0, hyphenate=False, trailing_space=False):
    """Greedy wrapping: lists of (text, joins-by) for each line; the line's
    text holds no offset. A line broken inside a word ends in '-'."""
    lines = []
    current = ""
    offset = first_offset
    pending = list(words)
    i = 0
    while i < len(pending):
        word, gap = pending[i]
        room = width - offset
        candidate = word if not current else current + " " * prev_gap + word
        if len(candidate) <= room:
            current = candidate
            prev_gap = gap
            i += 1
            continue
        if not current:
            # A word longer than the line: it stands alone.
            current = word
            prev_gap = gap
            i += 1
            continue
        left = room - len(current) - prev_gap - 1
        if hyphenate and len(word) >= 9 and word.isalpha() and left >= 4:
            cut = min(left, len(word) - 3)
            if cut >= 3:
                current = current + " " * prev_gap + word[:cut] + "-"
                pending[i] = (word[cut:], gap)
                lines.append((current, "direct"))
                current = ""
                offset = rest_offset
                continue
        lines.append((current + (" " if trailing_space and len(current) < room else ""), "space"))
        current = ""
        offset = rest_offset
    if current:
        lines.append((current, "end"))
    return lines


def justify(text, width):
    words = text.split()
    if len(words) < 2 or len(text) >= width:
        return text
    gaps = len(words) - 1
    spaces = width - sum(len(w) for w in words)
    out = ""
    for i, w in enumerate(words[:-1]):
        n = spaces // gaps + (1 if i < spaces % gaps else 0)
        out += w + " " * n
    return out + words[-1]


# --- sources ---------------------------------------------------------------

def quoted_bytes(data):
    out = '"'
    for b in data:
        if b == 0x22 or b == 0x5C or b < 0x20 or b > 0x7E:
            out += "\\x%02X" % b
        else:
            out += chr(b)
    return out + '"'


def encode(text):
    """The glyphs of a line as code page 437 bytes."""
    data = bytearray()
    for ch in text:
        if ch in ACCENTED:
            data.append(ACCENTED[ch])
            continue
        found = False
        for table in (BOX_SINGLE, BOX_DOUBLE):
            for byte, glyph in table.values():
                if glyph == ch:
                    data.append(byte)
                    found = True
                    break
            if found:
                break
        if not found:
            data.append(ord(ch))
    return bytes(data)


class Doc:
    def __init__(self, rng, kind):
        self.rng = rng
        self.kind = kind
        self.src = []
        self.lines = []          # expected lines
        self.width = rng.randint(50, 80)
        self.line_records = rng.random() < 0.4
        self.indent_cols = 0
        self.layout_indent = False
        self.stops = []
        self.printed = False     # a character has gone through: a definition now breaks the line
        self.hard_before = False

    def statement(self, s):
        self.src.append(s)

    def text_statement(self, text):
        if not text:
            return
        data = encode(text)
        self.statement("text " + quoted_bytes(data))
        if text.strip():
            self.printed = True

    def expect(self, text, kind, join):
        if not text.strip():
            self.lines.append({"text": "", "kind": "blank", "join": "first"})
            return
        if not self.lines or self.lines[-1]["kind"] == "blank":
            join = "first"
        self.lines.append({"text": text, "kind": kind, "join": join})

    def line(self, text, kind, join, end="line-end", record_kind=0, pad_indent=False, tabs=None):
        """One line of the body. `tabs`: the cells of a tab row, text between tabs."""
        if self.line_records:
            self.statement("line-record %d%s" % (record_kind, " flags=1" if pad_indent else ""))
        shown = text
        if pad_indent and self.line_records and self.indent_cols:
            shown = " " * self.indent_cols + text
        if tabs is not None:
            for i, cell in enumerate(tabs):
                if i:
                    self.statement("tab")
                self.text_statement(cell)
            shown = "\t".join(tabs)
        else:
            self.text_statement(text)
        hard = False
        if end == "break":
            self.statement("break")
            if self.line_records:
                self.statement("line-end")
            hard = True
        elif end == "paragraph-end":
            self.statement("paragraph-end")
            if self.line_records:
                self.statement("line-end")
        else:
            self.statement("line-end")
        self.expect(shown, kind, join)
        if hard and self.line_records:
            # In line mode the hard end comes as a line of its own after this one.
            self.lines.append({"text": "", "kind": "blank", "join": "first"})

    def blank(self):
        self.line("", "blank", "first")

    def layout(self, indent_cols, align=1):
        self.indent_cols = indent_cols
        self.align = align
        self.statement("page-layout %d 0 0 %d %d 2" % (indent_cols * 144, self.width * 144, align))

    def ruler(self, cols):
        self.stops = cols
        self.statement("ruler " + " ".join("1:%d" % (c * 144) for c in cols))

    def paragraph(self, words=None, indent="none", justified=False, end=None, hyphenate=None, kind="prose",
                  low=1, high=4):
        rng = self.rng
        if words is None:
            words = paragraph_words(rng, low, high, two_spaces=self.two_spaces)
        if hyphenate is None:
            hyphenate = self.hyphenate
        first = 0
        spaces_indent = indent == "spaces" or (indent == "layout" and self.line_records)
        if indent in ("spaces", "layout"):
            first = self.indent_cols if indent == "layout" else self.space_indent
        wrapped = wrap(words, self.width, first_offset=first, hyphenate=hyphenate,
                       trailing_space=self.trailing_space)
        if end is None:
            end = rng.choice(self.endings)
        for n, (text, how) in enumerate(wrapped):
            last = n == len(wrapped) - 1
            if justified and not last:
                text = justify(text.rstrip(" "), self.width - (first if n == 0 else 0))
            join = "kept" if n == 0 else "joined"
            prefix = ""
            if n == 0 and indent == "spaces":
                prefix = " " * self.space_indent
            line_end = "line-end"
            if last and end == "ef":
                line_end = "paragraph-end"
            elif last and end == "hard":
                line_end = "break"
            self.line(prefix + text, kind, join, end=line_end, record_kind=1 if (n == 0 and indent == "layout") else 0,
                      pad_indent=(n == 0 and indent == "layout"))
        if end == "blank":
            self.blank()

    def header_footer(self, first, second):
        """A running header and footer: each text's lines, '\\0' between them."""
        if self.printed:
            # The definition ends the line it stands in: here an empty one, with a hard end.
            self.lines.append({"text": "", "kind": "blank", "join": "first"})
        self.statement("header-footer %s %s" % (quoted_bytes(encode("\0".join(first))),
                                                quoted_bytes(encode("\0".join(second)))))
        for kind, text in (("header", first), ("footer", second)):
            for n, part in enumerate(text):
                shown = part.replace("%p", "{page}").replace("%d", "{date}").replace("%t", "{time}")
                self.expect(shown, kind, "kept")

    def text_block(self, lines):
        # The block ends the line it stands in: an empty one here.
        self.lines.append({"text": "", "kind": "blank", "join": "first"})
        self.statement("text-block %s" % quoted_bytes(encode("\0".join(lines))))
        for part in lines:
            self.expect(part.replace("%p", "{page}").replace("%d", "{date}"), "text-block", "kept")
        self.printed = True

    def source(self):
        return "\n".join(self.src + ["end"]) + "\n"


def date(rng):
    return "%d %s %d" % (rng.randint(1, 28), rng.choice(MONTHS), rng.choice((1989, 1990, 1991, 1992)))


def setup(rng, doc):
    doc.two_spaces = rng.random() < 0.4
    doc.hyphenate = rng.random() < 0.3
    doc.trailing_space = rng.random() < 0.2
    doc.space_indent = rng.choice((3, 4, 5, 8))
    doc.endings = rng.choice((("blank",), ("blank", "ef"), ("ef",), ("none",), ("none", "ef"), ("blank", "none"),
                              ("hard", "blank"), ("hard",)))
    doc.statement('header "%s\\x1A"' % rng.choice(("Letter", "Memo", "Report", "Draft")))
    doc.statement('font 1 "Courier 10" size=100')
    doc.statement('font 7 "Courier 10 Bold" size=100 attrs=0x0400')
    doc.layout(0, align=1)


def running(doc, rng):
    firm = rng.choice(FIRMS)
    choices = [
        ([firm], ["Page %p"]),
        ([firm, rng.choice(("Quarterly stock report", "Minutes of the meeting", "Price list"))], ["Page %p, printed %d"]),
        (["%s - %s" % (firm, rng.choice(("Confidential", "Draft", "Internal")))], ["- %p -"]),
        (["Report of " + date(rng)], [firm + " page %p", "Printed %d at %t"]),
    ]
    return rng.choice(choices)


def letter(rng):
    doc = Doc(rng, "letter")
    setup(rng, doc)
    if rng.random() < 0.2:
        first, second = running(doc, rng)
        doc.header_footer(first, second)
    stop = rng.choice((40, 45, 50))
    doc.ruler([stop])
    firm = rng.choice(FIRMS)
    for part in (firm, rng.choice(STREETS), rng.choice(TOWNS)):
        doc.line(part, "letterhead", "kept", tabs=["", part])
    if rng.random() < 0.5:
        phone = "Tel. 0705 %06d" % rng.randint(0, 999999)
        doc.line(phone, "letterhead", "kept", tabs=["", phone])
    doc.blank()
    when = date(rng)
    if rng.random() < 0.6:
        doc.line(when, "date", "kept", tabs=["", when])
    else:
        doc.line(when, "date", "kept")
    doc.blank()
    if rng.random() < 0.4:
        ref = "Our ref. %s/%d" % (rng.choice(("DR", "MH", "SO")), rng.randint(100, 999))
        doc.line(ref, "address", "kept")
        doc.blank()
    name = rng.choice(NAMES)
    for part in [rng.choice(FIRMS)] + (["Attn: " + name] if rng.random() < 0.5 else []) + \
            [rng.choice(STREETS), rng.choice(TOWNS)]:
        doc.line(part, "address", "kept")
    doc.blank()
    doc.line("Dear %s," % name.split(" ", 1)[1] if rng.random() < 0.8 else "Dear Sir or Madam,", "salutation", "kept")
    doc.blank()
    if rng.random() < 0.6:
        subject = "Re: " + rng.choice(SUBJECTS)[4:].capitalize()
        if rng.random() < 0.3:
            # A subject that runs near the width, ended by hand.
            while len(subject) < doc.width - 14:
                subject += " and " + rng.choice(ITEMS)
        doc.line(subject, "heading", "kept")
        doc.blank()
    indent = rng.choice(("none", "spaces", "layout"))
    if indent == "layout":
        doc.layout(rng.choice((3, 5)), align=1)
    justified = rng.random() < 0.25
    if justified:
        doc.layout(doc.indent_cols, align=0)
    for _ in range(rng.randint(1, 4)):
        doc.paragraph(indent=indent, justified=justified)
    if doc.lines[-1]["kind"] != "blank":
        doc.blank()
    doc.layout(0, align=1)
    doc.line(rng.choice(("Yours sincerely,", "Yours faithfully,", "With kind regards,")), "signature", "kept")
    doc.blank()
    doc.blank()
    person = rng.choice(PEOPLE)
    doc.line(person, "signature", "kept")
    doc.line(rng.choice(TITLES), "signature", "kept")
    if rng.random() < 0.3:
        doc.blank()
        doc.line("Enc.", "signature", "kept")
    return doc


def memo(rng):
    doc = Doc(rng, "memo")
    setup(rng, doc)
    doc.line("MEMORANDUM", "heading", "kept")
    doc.blank()
    style = rng.choice(("tab", "spaces", "single"))
    doc.ruler([10])
    fields = [("TO:", rng.choice(("All branch managers", "Accounts office", rng.choice(PEOPLE)))),
              ("FROM:", rng.choice(PEOPLE)), ("DATE:", date(rng)),
              ("RE:", rng.choice(SUBJECTS)[4:].capitalize())]
    if rng.random() < 0.3:
        fields.insert(1, ("CC:", rng.choice(PEOPLE) + ", " + rng.choice(PEOPLE)))
    for label, value in fields:
        if style == "tab":
            doc.line("", "memo-head", "kept", tabs=[label, value])
        elif style == "spaces":
            doc.line(label + " " * (10 - len(label)) + value, "memo-head", "kept")
        else:
            doc.line(label + " " + value, "memo-head", "kept")
    rule = rng.choice(("-", "=", "_", None))
    if rule:
        doc.line(rule * doc.width, "rule", "kept")
    doc.blank()
    indent = rng.choice(("none", "none", "spaces"))
    for n in range(rng.randint(2, 5)):
        if rng.random() < 0.3:
            list_block(doc, rng)
        else:
            doc.paragraph(indent=indent)
    if doc.lines[-1]["kind"] != "blank":
        doc.blank()
    doc.line(rng.choice(PEOPLE).split(" ")[0][0] + "." + rng.choice(PEOPLE).split(" ")[1][0] + ".", "signature", "kept")
    return doc


def list_block(doc, rng):
    # A list is set without the first-line indent of the prose around it.
    indent, align = doc.indent_cols, doc.align
    if indent:
        doc.layout(0, align)
    list_items(doc, rng)
    if indent:
        doc.layout(indent, align)


def list_items(doc, rng):
    style = rng.choice(("number", "letter", "dash", "star", "bullet"))
    hanging = rng.random() < 0.7
    count = rng.randint(2, 5)
    if doc.lines and doc.lines[-1]["kind"] != "blank" and rng.random() < 0.5:
        doc.line(rng.choice(("The following points were agreed:", "We ask the branches to:",
                             "In short:")), "prose", "kept")
    for n in range(count):
        marker = {"number": "%d." % (n + 1), "letter": "%s)" % "abcdefgh"[n], "dash": "-", "star": "*",
                  "bullet": "\u2022"}[style]
        words = paragraph_words(rng, 1, 2, two_spaces=False)
        lead = marker + (" " if len(marker) > 1 or rng.random() < 0.5 else "  ")
        cont = len(lead) if hanging else 0
        wrapped = wrap(words, doc.width, first_offset=len(lead), rest_offset=cont, hyphenate=doc.hyphenate)
        for i, (text, _) in enumerate(wrapped):
            if i == 0:
                shown = lead + text
                join = "kept"
            else:
                shown = " " * cont + text
                join = "joined"
            if style == "bullet":
                # The bullet is the code page's 0x07... written as a literal byte.
                doc.statement("line-record 0") if doc.line_records else None
                if i == 0:
                    doc.statement("literal 0xF9")
                    doc.text_statement(shown[1:])
                    shown = "\u2219" + shown[1:]
                else:
                    doc.text_statement(shown)
                doc.statement("line-end")
                doc.expect(shown, "list", join)
            else:
                doc.line(shown, "list", join)
    if rng.random() < 0.7:
        doc.blank()


def box_table(doc, rng):
    box = rng.choice((BOX_SINGLE, BOX_DOUBLE))
    g = {k: v[1] for k, v in box.items()}
    cols = rng.randint(2, 4)
    heads = ["Branch", "Lines", "Units", "Value", "Notes"][:cols]
    rows = [[rng.choice(("Portsea", "Fareham", "Havant", "Cosham", "Emsworth"))] +
            [str(rng.randint(10, 9999)) for _ in range(cols - 1)] for _ in range(rng.randint(2, 5))]
    widths = [max(len(r[c]) for r in [heads] + rows) + rng.randint(2, 8) for c in range(cols)]
    def rule(l, m, r):
        return l + m.join(g["h"] * w for w in widths) + r
    def row(cells):
        return g["v"] + g["v"].join((" " + c).ljust(w) for c, w in zip(cells, widths)) + g["v"]
    doc.line(rule(g["tl"], g["t"], g["tr"]), "box", "kept")
    doc.line(row(heads), "box", "kept")
    doc.line(rule(g["l"], g["x"], g["r"]), "box", "kept")
    for r in rows:
        doc.line(row(r), "box", "kept")
    doc.line(rule(g["bl"], g["b"], g["br"]), "box", "kept")


def space_table(doc, rng):
    cols = rng.randint(2, 5)
    heads = ["Item", "Ordered", "Delivered", "Price", "Total"][:cols]
    rows = [[rng.choice(ITEMS)] + [str(rng.randint(1, 500)) for _ in range(cols - 1)] for _ in range(rng.randint(2, 6))]
    widths = [max(len(r[c]) for r in [heads] + rows) + rng.randint(3, 14) for c in range(cols)]
    for r in [heads] + rows:
        doc.line("".join(c.ljust(w) for c, w in zip(r, widths)).rstrip(), "space-table", "kept")


def tab_table(doc, rng):
    cols = rng.randint(2, 4)
    stops = sorted(rng.sample(range(14, doc.width - 6, 2), cols - 1))
    doc.ruler(stops)
    heads = ["Branch", "Lines", "Units", "Value"][:cols]
    doc.line("", "tab-table", "kept", tabs=heads)
    for _ in range(rng.randint(2, 6)):
        cells = [rng.choice(("Portsea", "Fareham", "Havant"))] + ["%d" % rng.randint(1, 9999) for _ in range(cols - 1)]
        doc.line("", "tab-table", "kept", tabs=cells)


def report(rng):
    doc = Doc(rng, "report")
    setup(rng, doc)
    definitions = rng.choice((0, 1, 1, 2))
    at_start = rng.random() < 0.7
    if definitions and at_start:
        doc.header_footer(*running(doc, rng))
    title = rng.choice(("Quarterly stock report", "Report on the branches", "Review of deliveries",
                        "Notes for the managers' meeting"))
    doc.line(title, "heading", "kept")
    if rng.random() < 0.5:
        doc.line(date(rng), "heading", "kept")
    doc.blank()
    if definitions and not at_start:
        doc.header_footer(*running(doc, rng))
    numbered = rng.random() < 0.4
    indent = rng.choice(("none", "none", "spaces", "layout"))
    if indent == "layout":
        doc.layout(rng.choice((3, 5)), align=1)
    justified = rng.random() < 0.2
    if justified:
        doc.layout(doc.indent_cols, align=0)
    sections = rng.randint(2, 5)
    later_at = rng.randint(1, sections - 1) if definitions == 2 else -1
    for s in range(sections):
        if s == later_at:
            doc.header_footer(*running(doc, rng))
        heading = rng.choice(HEADINGS)
        if numbered:
            heading = "%d. %s" % (s + 1, heading)
        doc.line(heading.upper() if rng.random() < 0.2 else heading, "heading", "kept")
        if rng.random() < 0.4:
            doc.blank()
        for _ in range(rng.randint(1, 3)):
            roll = rng.random()
            if roll < 0.12:
                box_table(doc, rng)
                doc.blank()
            elif roll < 0.22:
                space_table(doc, rng)
                doc.blank()
            elif roll < 0.32:
                tab_table(doc, rng)
                doc.blank()
            elif roll < 0.45:
                list_block(doc, rng)
            elif roll < 0.5:
                doc.text_block([rng.choice(("Note: ", "See also: ")) + rng.choice(SUBJECTS)])
                doc.blank()
            else:
                doc.paragraph(indent=indent, justified=justified)
        if doc.lines[-1]["kind"] != "blank":
            doc.blank()
    return doc


KINDS = (letter, memo, report)


def make(args):
    rng = random.Random(args.seed)
    os.makedirs(args.out, exist_ok=True)
    for n in range(args.count):
        doc = rng.choice(KINDS)(rng)
        base = os.path.join(args.out, "doc%03d" % n)
        with open(base + ".swsrc", "w") as f:
            f.write("# %s, wrapped at %d columns%s\n" % (doc.kind, doc.width,
                                                      ", with line records" if doc.line_records else ""))
            f.write(doc.source())
        with open(base + ".expect.json", "w") as f:
            json.dump({"kind": doc.kind, "width": doc.width, "lines": doc.lines}, f, indent=0)
        if args.swcompose:
            subprocess.run([args.swcompose, base + ".swsrc", "-o", base + ".sw"], check=True)


# --- reading back ------------------------------------------------------------

def inline_text(inlines, out, state):
    for el in inlines:
        t = el["t"]
        if t == "Str":
            out.append(("c", el["c"]))
        elif t in ("Space", "SoftBreak"):
            out.append(("s", None))
        elif t == "LineBreak":
            out.append(("k", None))
        elif t in ("Emph", "Strong", "Underline", "Superscript", "Subscript", "Strikeout", "SmallCaps"):
            inline_text(el["c"], out, state)
        elif t == "Span":
            inline_text(el["c"][1], out, state)
        elif t == "Code":
            out.append(("c", el["c"][1]))


def blocks_text(blocks, out, container):
    """The document as a stream of ("c", text, container), ("s",) and ("k",)."""
    for b in blocks:
        t = b["t"]
        if t in ("Para", "Plain"):
            out.append(("k", None, container))
            items = []
            inline_text(b["c"], items, None)
            out.extend((kind, text, container) for kind, text in items)
        elif t == "Div":
            classes = b["c"][0][1]
            name = container
            for c in ("header", "footer", "text-block"):
                if c in classes:
                    name = c
            blocks_text(b["c"][1], out, name)
        elif t == "CodeBlock":
            for line in b["c"][1].split("\n"):
                out.append(("k", None, container))
                out.append(("c", line, container))
        elif t == "Table":
            # Pandoc 1.22/1.23: Table attr caption colspecs head bodies foot.
            head, bodies = b["c"][3], b["c"][4]
            rows = list(head[1])
            for body in bodies:
                rows.extend(body[3])
            for row in rows:
                out.append(("k", None, container))
                for cell in row[1]:
                    out.append(("s", None, container))
                    blocks_text(cell[4], cellout := [], container)
                    out.extend(("s" if k == "k" else k, x, c) for k, x, c in cellout)
        elif t in ("BulletList", "OrderedList"):
            items = b["c"] if t == "BulletList" else b["c"][1]
            for item in items:
                blocks_text(item, out, container)
        elif t == "BlockQuote":
            blocks_text(b["c"], out, container)


def stream_of(items):
    """Characters without whitespace, each with the separator before it
    (None inside a word, 's' a space, 'k' a kept break) and its container."""
    chars = []
    pending = None
    for kind, text, container in items:
        if kind == "c":
            for ch in text:
                if ch in " \t":
                    pending = pending or "s"
                    continue
                chars.append((ch, pending, container))
                pending = None
        elif kind == "s":
            pending = pending or "s"
        else:
            pending = "k"
    return chars


def expected_stream(lines):
    chars = []
    for line in lines:
        if line["kind"] == "blank":
            continue
        sep = "k" if line["join"] in ("first", "kept") else "j"
        first = True
        pending = None
        for ch in line["text"]:
            if ch in " \t":
                pending = "s"
                continue
            if first:
                chars.append((ch, sep, line["kind"]))
                first = False
            else:
                chars.append((ch, pending, line["kind"]))
            pending = None
    return chars


def measure_one(sw, expect, swconv):
    result = subprocess.run([swconv, "-t", "pandoc", sw], capture_output=True, check=True)
    doc = json.loads(result.stdout)
    items = []
    blocks_text(doc["blocks"], items, "body")
    got = stream_of(items)
    want = expected_stream(expect["lines"])
    counts = {"breaks": 0, "joined_wrong": 0, "split_wrong": 0, "box_joined": 0, "running_lines": 0,
              "running_misplaced": 0, "aligned": True, "errors": []}
    if [c for c, _, _ in got] != [c for c, _, _ in want]:
        counts["aligned"] = False
        g = "".join(c for c, _, _ in got)
        w = "".join(c for c, _, _ in want)
        at = next((i for i in range(min(len(g), len(w))) if g[i] != w[i]), min(len(g), len(w)))
        counts["errors"].append("text differs at %d: got %r want %r" % (at, g[at - 20:at + 40], w[at - 20:at + 40]))
        return counts
    lines = [l for l in expect["lines"] if l["kind"] != "blank"]
    line_no = -1
    for (ch, gsep, gcont), (_, wsep, kind) in zip(got, want):
        if wsep in ("k", "j"):
            line_no += 1
            if kind in ("header", "footer"):
                counts["running_lines"] += 1
                if gcont != kind:
                    counts["running_misplaced"] += 1
                    counts["errors"].append("%s line %r in %s" % (kind, lines[line_no]["text"], gcont))
            elif gcont in ("header", "footer"):
                counts["running_misplaced"] += 1
                counts["errors"].append("%s line %r in %s" % (kind, lines[line_no]["text"], gcont))
            if line_no == 0:
                continue
            counts["breaks"] += 1
            prev = lines[line_no - 1]
            if wsep == "k" and gsep != "k":
                counts["joined_wrong"] += 1
                if kind == "box" or prev["kind"] == "box":
                    counts["box_joined"] += 1
                counts["errors"].append("joined, was kept: %r | %r" % (prev["text"], lines[line_no]["text"]))
            elif wsep == "j" and gsep == "k":
                counts["split_wrong"] += 1
                counts["errors"].append("kept, was joined: %r | %r" % (prev["text"], lines[line_no]["text"]))
    return counts


def measure(args):
    names = sorted(n[:-3] for n in os.listdir(args.out) if n.endswith(".sw"))
    total = {"breaks": 0, "joined_wrong": 0, "split_wrong": 0, "box_joined": 0, "running_lines": 0,
             "running_misplaced": 0, "unaligned": 0}
    for name in names:
        base = os.path.join(args.out, name)
        with open(base + ".expect.json") as f:
            expect = json.load(f)
        counts = measure_one(base + ".sw", expect, args.swconv)
        if not counts["aligned"]:
            total["unaligned"] += 1
        for key in ("breaks", "joined_wrong", "split_wrong", "box_joined", "running_lines", "running_misplaced"):
            total[key] += counts[key]
        if args.errors:
            for e in counts["errors"]:
                print("%s (%s, %d columns): %s" % (name, expect["kind"], expect["width"], e))
    breaks = max(total["breaks"], 1)
    print("%d documents, %d line breaks between lines that are not blank" % (len(names), total["breaks"]))
    print("joined that were kept: %d (%.2f %%)" % (total["joined_wrong"], 100.0 * total["joined_wrong"] / breaks))
    print("kept that were joined: %d (%.2f %%)" % (total["split_wrong"], 100.0 * total["split_wrong"] / breaks))
    print("wrong in all: %.2f %%; box-drawn lines joined: %d" %
          (100.0 * (total["joined_wrong"] + total["split_wrong"]) / breaks, total["box_joined"]))
    print("running-text lines: %d, misplaced: %d; documents whose text did not line up: %d" %
          (total["running_lines"], total["running_misplaced"], total["unaligned"]))
    if args.max_wrong is not None:
        wrong = 100.0 * (total["joined_wrong"] + total["split_wrong"]) / breaks
        if wrong > args.max_wrong or total["box_joined"] or total["unaligned"] or total["running_misplaced"]:
            return 1
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    m = sub.add_parser("make")
    m.add_argument("count", type=int)
    m.add_argument("out")
    m.add_argument("--seed", type=int, default=20)
    m.add_argument("--swcompose")
    r = sub.add_parser("measure")
    r.add_argument("out")
    r.add_argument("--swconv", required=True)
    r.add_argument("--errors", action="store_true")
    r.add_argument("--max-wrong", type=float, help="fail above this share of wrong breaks, in per cent")
    c = sub.add_parser("check")
    c.add_argument("count", type=int)
    c.add_argument("out")
    c.add_argument("--seed", type=int, default=20)
    c.add_argument("--swcompose", required=True)
    c.add_argument("--swconv", required=True)
    c.add_argument("--errors", action="store_true")
    c.add_argument("--max-wrong", type=float, default=1.0)
    args = parser.parse_args()
    if args.command in ("make", "check"):
        make(args)
        if args.command == "make":
            return 0
    return measure(args)


if __name__ == "__main__":
    sys.exit(main())
