#!/usr/bin/env python3
"""Writes manref/vmref1_rows.inc, the rows of the built-in manual reference catalogue.

Each row is a topic identifier (up to 20 characters), a section number (up to 9)
and a section title (up to 70). The catalogue has 1374 rows; a few of them are
fixed because the library's own help refers to them, the others are made here
from word lists with a small deterministic generator, so that running this
script again gives the same file byte for byte:

    python3 tools/gen_manref.py > manref/vmref1_rows.inc

The rules the rows keep (checked here and again by the unit tests of the table):
  identifiers  unique, also ignoring case; 4 to 20 characters of a-z 0-9 . _ -;
               1271 of the form vmdD.N[.N...] (D one of 1-6, 8, 9), 47 of them
               with a suffix after the last number; 103 mnemonic names
  sections     unique, strictly increasing number by number; 1 to 4 numbers,
               at most 9 characters; chapters "1" to "84" without a '.'
  titles       3 to 70 characters; 8 of exactly 70; 12 with a double quote;
               54 without a blank; one with the Windows-1252 dash 0x96
"""

import sys

ROWS = 1374
CHAPTERS = 84


class Lcg:
    """64-bit linear congruential generator: the same numbers on every machine."""

    def __init__(self, seed):
        self.x = seed & 0xFFFFFFFFFFFFFFFF

    def below(self, n):
        self.x = (self.x * 6364136223846793005 + 1442695040888963407) & 0xFFFFFFFFFFFFFFFF
        return (self.x >> 33) % n

    def pick(self, items):
        return items[self.below(len(items))]


rng = Lcg(20160131)

# ---------------------------------------------------------------- words

ADJ = ["Basic", "Advanced", "Reading", "Writing", "Checking", "Editing", "Comparing",
       "Listing", "Using", "Defining", "Declaring", "Specifying", "Printing", "Converting",
       "Sorting", "Naming", "Solving", "Running", "Updating", "Testing", "Combining",
       "Aggregating", "Splitting", "Scaling", "Balancing", "Mapping", "Copying", "Deleting"]
NOUN = ["header arrays", "sets", "subsets", "elements", "coefficients", "variables",
        "equations", "formulas", "reads", "writes", "updates", "levels", "shocks",
        "closures", "solutions", "simulations", "files", "logical files",
        "stored-input files", "command files", "options", "keywords", "statements",
        "qualifiers", "arguments", "indexes", "mappings", "aggregation", "condensation",
        "substitution", "backsolving", "extrapolation", "accuracy", "subtotals", "reports",
        "tables", "spreadsheets", "text files", "labels", "dimensions", "matrices",
        "arrays", "totals", "shares", "elasticities", "integer data", "real data",
        "long names", "defaults", "errors", "warnings", "messages", "limits", "memory",
        "work files", "examples", "conventions", "syntax", "restrictions", "sparse data",
        "row totals", "column totals", "weights", "data bases", "model files"]
SUBJ = ["Sets", "Coefficients", "Variables", "Equations", "Formulas", "Header arrays",
        "Closures", "Shocks", "Solutions", "Options", "Keywords", "Log files", "Reports",
        "Mappings", "Subtotals", "Data files", "Matrices", "Labels", "Messages", "Limits"]
LINK = ["in", "of", "for", "with", "and", "from", "on"]
SINGLE = ["Introduction", "Overview", "Examples", "Installation", "Glossary", "References",
          "Summary", "Background", "Syntax", "Keywords", "Troubleshooting", "Limits",
          "Defaults", "Conventions", "Acknowledgements", "Preface", "Notation",
          "Qualifiers", "Subtotals", "Closures", "Shocks", "Condensation", "Backsolving",
          "Extrapolation", "Accuracy", "Aggregation", "Mappings", "Elasticities", "Levels",
          "Formulas", "Equations", "Variables", "Coefficients", "Subsets", "Reads",
          "Writes", "Updates", "Displays", "Zerodivides", "Postsimulation",
          "Complementarities", "Intertemporal", "Sparse-storage", "Header-arrays",
          "Long-names", "Stored-input", "Command-files", "Work-files", "Memory",
          "Performance", "Restrictions", "Exercises", "Index", "Appendices", "Licensing"]
QUOTED = ['The "SET" statement', 'The "SUBSET" statement', 'The "COEFFICIENT" statement',
          'The "VARIABLE" statement', 'The "READ" statement', 'The "WRITE" statement',
          'The "FORMULA" statement', 'The "EQUATION" statement', 'The "UPDATE" statement',
          'Options "-sti" and "-log"', 'The "ZERODIVIDE" statement',
          'Keyword "all" in set expressions']
DASH = "Sets and mappings \u2013 a summary"  # 0x96 in Windows-1252


def phrase():
    """A title of two to seven words, at most 60 characters, no quote."""
    while True:
        form = rng.below(6)
        if form == 0:
            t = f"{rng.pick(ADJ)} {rng.pick(NOUN)}"
        elif form == 1:
            t = f"{rng.pick(ADJ)} {rng.pick(NOUN)} and {rng.pick(NOUN)}"
        elif form == 2:
            t = f"{rng.pick(SUBJ)} {rng.pick(LINK)} {rng.pick(NOUN)}"
        elif form == 3:
            t = f"{rng.pick(ADJ)} {rng.pick(NOUN)} {rng.pick(LINK)} {rng.pick(NOUN)}"
        elif form == 4:
            t = f"More about {rng.pick(NOUN)}"
        else:
            t = f"Notes on {rng.pick(NOUN)} {rng.pick(LINK)} {rng.pick(NOUN)}"
        if 3 <= len(t) <= 60:
            return t


def full_width():
    """A title of exactly 70 characters whose last character is not a blank."""
    while True:
        t = phrase()
        while len(t) < 70:
            t += ", " + rng.pick(NOUN)
        t = t[:70]
        if t[-1] != " " and t[-1] != ",":
            return t


# ---------------------------------------------------------------- sections

# Chapter 48 is written out: the library's help refers to three of its rows.
CHAPTER48 = [
    ((48,), "vmd1.5", "Running programs"),
    ((48, 1), None, "Starting a program"),
    ((48, 1, 1), None, "Running from the command prompt"),
    ((48, 1, 2), None, "Running from a batch file"),
    ((48, 1, 3), None, "Running from the menus of a windows program"),
    ((48, 1, 4), None, "The current directory"),
    ((48, 1, 5), None, "Environment variables"),
    ((48, 1, 6), None, "Program versions and release information"),
    ((48, 2), None, "Answering the questions of a program"),
    ((48, 2, 1), None, "Default answers"),
    ((48, 2, 2), None, "File names in answers"),
    ((48, 2, 3), None, "Recovering from a wrong answer"),
    ((48, 2, 4), None, "Answers in upper and lower case"),
    ((48, 2, 5), None, "Long answers"),
    ((48, 2, 6), None, "Comments in answers"),
    ((48, 2, 7), None, "Ending a program early"),
    ((48, 3), "vmd1.5.3", "Interactive and batch operation, stored-input and log files"),
    ((48, 3, 1), None, "Storing the answers of a run"),
    ((48, 3, 2), None, "Taking answers from a stored-input file"),
    ((48, 3, 3), "vmd1.5.3.3", "Terminal output and log files"),
    ((48, 3, 3, 1), None, "Log files named on the command line"),
    ((48, 3, 3, 2), None, "Log files and the finish report"),
    ((48, 3, 4), None, "Incomplete stored-input files"),
    ((48, 4), "vmd1.5.4", "Other program options"),
    ((48, 4, 1), None, "Options for header arrays"),
    ((48, 4, 2), None, "Options for reports"),
]
FIRST48 = 990  # row of the chapter 48 heading; "48.3" falls on row 1006


def subtree(prefix, count, out):
    """Appends `count` section numbers below `prefix`, in order."""
    depth = len(prefix) + 1  # number of parts of the children
    k = 1
    while count > 0:
        if depth == 4:
            size = 1
        elif depth == 3:
            size = count if k == 9 else 1 + rng.below(min(count, 4))
        else:
            size = 1 + rng.below(min(count, 12))
        child = prefix + (k,)
        out.append(child)
        subtree(child, size - 1, out)
        count -= size
        k += 1


def chapter_sizes(total, n):
    """n sizes of at least 3 adding up to total."""
    sizes = [3] * n
    for _ in range(total - 3 * n):
        sizes[rng.below(n)] += 1
    return sizes


def sections():
    rows = []
    # Chapters 1 to 47 fill rows 1 to 989; chapters 2 and 3 are one row each.
    early = chapter_sizes(FIRST48 - 1 - 3, 44)
    sizes = [1, 1, 1] + early  # chapters 1, 2, 3 then 4..47
    for c in range(1, 48):
        size = sizes[c - 1]
        rows.append((c,))
        if c == 7:
            # A preface numbered 0 inside chapter 7.
            rows.extend([(7, 0, 1), (7, 0, 2)])
            size -= 2
        subtree((c,), size - 1, rows)
    assert len(rows) == FIRST48 - 1
    rows.extend(s for s, _, _ in CHAPTER48)
    # Chapters 49 to 79 fill the rows up to the appendices; 80 to 83 hold 100 rows.
    left = ROWS - 1 - len(rows) - 100
    for c, size in zip(range(49, 80), chapter_sizes(left, 31)):
        rows.append((c,))
        subtree((c,), size - 1, rows)
    for c, size in zip(range(80, 84), [22, 31, 26, 21]):
        rows.append((c,))
        subtree((c,), size - 1, rows)
    rows.append((84,))
    assert len(rows) == ROWS
    return rows


# ---------------------------------------------------------------- identifiers

def document_of(chapter):
    """(document, chapter within it) of a chapter with a vmd identifier."""
    if chapter == 1:
        return 1, 1
    if 4 <= chapter <= 44:
        doc = [2, 3, 4, 5, 6][(chapter - 4) // 9]
        return doc, (chapter - 4) % 9 + 1
    if 45 <= chapter <= 52:
        return 1, chapter - 43
    if 53 <= chapter <= 66:
        return 8, chapter - 52
    if 67 <= chapter <= 79:
        return 9, chapter - 66
    return None


def mnemonic(title, used):
    """A name made of the first words of the title, unique among `used`."""
    words = ["".join(ch for ch in w.lower() if ch.isascii() and ch.isalnum()) for w in title.split()]
    base = ""
    for w in filter(None, words):
        if base and len(base) + len(w) > 17:
            break
        base += w
    base = base[:17]
    if len(base) < 4:
        base += "note"
    if base.startswith("vmd"):
        base = "doc" + base[:14]
    name, n = base, 2
    while name in used:
        name, n = f"{base}{n}", n + 1
    return name


def main():
    secs = sections()
    fixed_title = {1: "Introduction", 2: "Outline of the manual", 3: "Using this manual",
                   ROWS: "End of document"}
    fixed_id = {1: "vmd1.1", 2: "manualoutline", 3: "usingmanual", ROWS: "docend"}
    for i, (s, ident, title) in enumerate(CHAPTER48):
        fixed_title[FIRST48 + i] = title
        if ident:
            fixed_id[FIRST48 + i] = ident
    assert secs[1006 - 1] == (48, 3) and secs[1009 - 1] == (48, 3, 3) and secs[1013 - 1] == (48, 4)

    # Titles: the special kinds go to rows chosen here, the rest are phrases.
    free = [r for r in range(1, ROWS + 1) if r not in fixed_title]
    special = {}

    def take(kind, n):
        for _ in range(n):
            while True:
                r = free[rng.below(len(free))]
                if r not in special:
                    special[r] = kind
                    break

    take("single", 53)
    take("quoted", 12)
    take("full", 8)
    take("dash", 1)
    titles = {}
    singles, quoted = iter(SINGLE[1:]), iter(QUOTED)
    for r in range(1, ROWS + 1):
        if r in fixed_title:
            titles[r] = fixed_title[r]
        elif special.get(r) == "single":
            titles[r] = next(singles)
        elif special.get(r) == "quoted":
            titles[r] = next(quoted)
        elif special.get(r) == "full":
            titles[r] = full_width()
        elif special.get(r) == "dash":
            titles[r] = DASH
        else:
            titles[r] = phrase()

    # Identifiers: vmd numbering by document, mnemonic names in chapters 2, 3, 80-84.
    ids, used = {}, set()
    vmd_rows = []
    for r in range(1, ROWS + 1):
        s = secs[r - 1]
        if r in fixed_id:
            ids[r] = fixed_id[r]
        elif document_of(s[0]) is None:
            ids[r] = mnemonic(titles[r], used)
        else:
            doc, n = document_of(s[0])
            ids[r] = f"vmd{doc}.{n}" + "".join(f".{x}" for x in s[1:])
            if len(s) >= 3:
                vmd_rows.append(r)
        used.add(ids[r])
    # 47 topics split into parts carry a suffix after their last number.
    suffixes = ["a", "b", "x", "_old", "ex", "_2", "z"]
    for r in sorted(vmd_rows[(k * 37) % len(vmd_rows)] for k in range(47)):
        ids[r] += suffixes[r % len(suffixes)]

    rows = [(ids[r], ".".join(str(x) for x in secs[r - 1]), titles[r]) for r in range(1, ROWS + 1)]
    check(rows)
    write(rows, sys.stdout)


def check(rows):
    import re
    assert len(rows) == ROWS
    ids = [i for i, _, _ in rows]
    assert len({i.lower() for i in ids}) == ROWS
    assert all(re.fullmatch(r"[a-z0-9._-]{4,20}", i) for i in ids)
    vmd = [i for i in ids if re.fullmatch(r"vmd[1-689](\.[0-9]+)+[a-z0-9_]*", i)]
    plain = [i for i in vmd if re.fullmatch(r"vmd[1-689](\.[0-9]+)+", i)]
    assert (len(vmd), len(plain)) == (1271, 1224), (len(vmd), len(plain))
    assert not any(i.startswith("vmd") for i in ids if i not in vmd)
    secs = [tuple(int(x) for x in s.split(".")) for _, s, _ in rows]
    assert all(a < b for a, b in zip(secs, secs[1:]))
    assert all(1 <= len(s) <= 9 for _, s, _ in rows)
    assert [s for s in secs if len(s) == 1] == [(c,) for c in range(1, CHAPTERS + 1)]
    assert max(len(s) for s in secs) == 4
    titles = [t for _, _, t in rows]
    assert all(3 <= len(t) <= 70 and t[0] != " " and t[-1] != " " for t in titles)
    assert sum(len(t) == 70 for t in titles) == 8
    assert sum('"' in t for t in titles) == 12
    assert sum(" " not in t for t in titles) == 54
    assert sum(any(ord(c) > 127 for c in t) for t in titles) == 1


def literal(text):
    out = []
    for ch in text.encode("cp1252"):
        if ch == 0x22 or ch == 0x5C:
            out.append("\\" + chr(ch))
        elif 0x20 <= ch < 0x7F:
            out.append(chr(ch))
        else:
            out.append(f"\\{ch:03o}")
    return '"' + "".join(out) + '"'


def write(rows, f):
    f.write("// Rows of the built-in manual reference catalogue, written by tools/gen_manref.py.\n")
    f.write("// Do not edit: change the generator and run it again.\n")
    for ident, sec, title in rows:
        f.write(f"{{{literal(ident)}, {literal(sec)}, {literal(title)}}},\n")


if __name__ == "__main__":
    main()
