#!/usr/bin/env python3
"""Collects every string-table number the design notes of the shell, the drawing
window and the terrain commands use, into the checklist the string-table test reads.

Run at development time from the repository root:

    tools/collect_string_numbers.py NOTES1.md NOTES2.md > program/tests/data/string_numbers.txt

Each output line is a number, a tab and a hint: the quoted text the notes give for it
(an Italian default), the action or setting it belongs to, "choice K" for the K-th
entry of a list (0-based), or the kind of text in brackets ("[title]"). The checklist is committed; the notes are not needed to
build or test.
"""

import re
import sys

LOW, HIGH = 1000, 10999  # the range the tables' numbers live in

KEYWORDS = (r"text|texts|string|strings|entry|entries|caption|captions|title|titles|"
            r"message|messages|label|labels|heading|headings|tooltip|tooltips|tool tip|"
            r"tip|prompt|prompts|header|headers|category|description|choices|question|"
            r"note|notes|line|lines|command|commands|control|controls|pane|panes")
NUM = r"\d{4,5}"
SEP = r"(?:\s*,\s*|\s+and\s+|\s+or\s+|\s+to\s+|\s*-\s*|\s*\u2013\s*)"
LIST = re.compile(r"\b(%s)\b\s+(%s(?:%s%s)*)" % (KEYWORDS, NUM, SEP, NUM))
RANGE = re.compile(r"(%s)(?:\s+to\s+|\s*-\s*|\s*\u2013\s*)(%s)" % (NUM, NUM))
BARE = re.compile(r"(?<![\d.,\-\u2212])(\d{5})(?![\d]|\.\d)")
HINT = re.compile(r"^\s*(?:,\s*)?(?:\((?:default\s+)?|default\s+)?\"([^\"]+)\"")


def sections(text):
    """Splits the notes at their top-level headings: (title, body) pairs."""
    chunks = re.split(r"^# ", text, flags=re.M)
    for chunk in chunks[1:]:
        title, _, body = chunk.partition("\n")
        yield title.strip(), body


def expand(group):
    out = []
    nums = [int(n) for n in re.findall(NUM, group)]
    out.extend(nums)
    for a, b in RANGE.findall(group):
        a, b = int(a), int(b)
        if a < b <= a + 60:
            out.extend(range(a, b + 1))
    return out


def rank(hint):
    if not hint:
        return 0
    return 1 if hint.startswith("[") else 2


class Checklist:
    def __init__(self):
        self.hints = {}

    def add(self, number, hint=""):
        if not LOW <= number <= HIGH:
            return
        old = self.hints.get(number, "")
        # A quoted text beats a kind in brackets, which beats nothing.
        if number not in self.hints or rank(hint) > rank(old):
            self.hints[number] = hint

    def hint_after(self, text, end):
        m = HINT.match(text[end:end + 200])
        return m.group(1) if m else ""


def collect(paths):
    found = Checklist()
    for path in paths:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for title, body in sections(text):
            # Numbers led by a word that names a text.
            for m in LIST.finditer(body):
                nums = expand(m.group(2))
                kind = m.group(1).lower().rstrip("s")
                for n in nums:
                    quoted = found.hint_after(body, m.end()) if len(nums) == 1 else ""
                    found.add(n, quoted or "[%s]" % kind)
            # Five-digit numbers in the table's range are texts wherever they stand.
            for m in BARE.finditer(body):
                found.add(int(m.group(1)), found.hint_after(body, m.end()))
            # Quoted numbered literals: "10192 punti".
            for m in re.finditer(r"\"(\d{4,5}) ([^\"]+)\"", body):
                found.add(int(m.group(1)), m.group(2))
            collect_tables(title, body, found)
    return found


def collect_tables(title, body, found):
    rows = [line for line in body.splitlines() if line.startswith("|")]
    if "Ribbon" in title and "key bindings" in title:
        # Every control, tab and group of the command bars is a text.
        for n in re.findall(r"(?<![\d.])(\d{4,5})(?![\d])", body):
            found.add(int(n))
        # The two lists are numbered below the range.
        for n in re.findall(r"combo \+?(\d+)", body):
            found.hints.setdefault(int(n), "")
    elif title.endswith("Command dispatcher"):
        for row in rows:
            cells = [c.strip() for c in row.strip("|").split("|")]
            if len(cells) >= 2 and re.fullmatch(NUM, cells[0]):
                action = re.search(r"\"ID_(\w+)\"", cells[1])
                found.add(int(cells[0]), action.group(1) if action else "")
    elif "Settings catalogue" in title:
        for row in rows:
            cells = [c.strip() for c in row.strip("|").split("|")]
            if len(cells) < 9 or not re.fullmatch(NUM, cells[1]):
                continue
            key = cells[2].strip("`")
            found.add(int(cells[1]))
            for cell, what in ((cells[6], key), (cells[7], "about " + key)):
                m = re.match(r"(%s)(?:\s+\"([^\"]+)\")?" % NUM, cell)
                if m:
                    found.add(int(m.group(1)), m.group(2) or what)
            choices = re.match(r"choices (.*?)(?:;|$)", cells[8])
            if choices:
                items = re.findall(r"(%s)?(?:\s*\"([^\"]+)\")?\s*(?:,|$)" % NUM, choices.group(1))
                k = 0
                for n, quoted in items:
                    if not n and not quoted:
                        continue
                    if n:
                        found.add(int(n), quoted or "choice %d" % k)
                    k += 1


def main():
    found = collect(sys.argv[1:])
    for n in sorted(found.hints):
        print("%d\t%s" % (n, found.hints[n]))


if __name__ == "__main__":
    main()
