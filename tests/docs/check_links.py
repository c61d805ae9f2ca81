#!/usr/bin/env python3
"""Checks the manual's pointers: every relative link of README.md,
CONTRIBUTING.md, docs/*.md and docs/architecture/*.md names a file of the tree and, with a
#fragment, a heading of that file (as the forge turns headings into
anchors), and every source file the pages name in backticks (`src/...`, or
`pages/X.cpp` in the architecture pages and CONTRIBUTING.md) exists. Prints
each broken pointer as FILE:LINE and exits 1 when there is one.
Usage: check_links.py [SOURCE_DIR]"""
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
TOP_FOLDERS = ("src", "tests", "tools", "scripts", "docs", "cmake", "data", "include", "examples", "samples",
               "bench", "fuzz")
SRC_FOLDERS = [d for d in os.listdir(os.path.join(ROOT, "src")) if os.path.isdir(os.path.join(ROOT, "src", d))]


def prose_lines(text):
    """(line number, line) of the text outside fenced and indented code blocks."""
    fenced = False
    prev_blank = True
    in_indented = False
    for n, line in enumerate(text.split("\n"), 1):
        if line.lstrip().startswith("```"):
            fenced = not fenced
            continue
        if fenced:
            continue
        blank = not line.strip()
        if line.startswith("    ") and (prev_blank or in_indented) and not re.match(r"\s*([-*]|\d+\.)\s", line):
            in_indented = True
        elif not blank:
            in_indented = False
        if not in_indented:
            yield n, line
        prev_blank = blank


def slug(heading):
    """The anchor a heading gets: lower case, punctuation dropped, blanks as '-'."""
    s = heading.strip().lower()
    s = re.sub(r"[^\w\- ]", "", s)
    return s.replace(" ", "-")


_anchors = {}


def anchors(path):
    if path not in _anchors:
        seen = {}
        found = set()
        with open(path, encoding="utf-8") as f:
            for _, line in prose_lines(f.read()):
                m = re.match(r"^#{1,6}\s+(.*?)\s*#*\s*$", line)
                if not m:
                    continue
                a = slug(m.group(1))
                if a in seen:
                    seen[a] += 1
                    a = f"{a}-{seen[a]}"
                else:
                    seen[a] = 0
                found.add(a)
        _anchors[path] = found
    return _anchors[path]


def check_page(page, problems):
    rel_page = os.path.relpath(page, ROOT)
    with open(page, encoding="utf-8") as f:
        text = f.read()
    here = os.path.dirname(page)
    for n, line in prose_lines(text):
        no_code = re.sub(r"`[^`]*`", "``", line)
        for target in re.findall(r"\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)", no_code):
            if re.match(r"^[a-z][a-z0-9+.-]*:", target):
                continue  # an address of the web, mail
            file_part, _, fragment = target.partition("#")
            dest = os.path.normpath(os.path.join(here, file_part)) if file_part else page
            if not os.path.exists(dest):
                problems.append(f"{rel_page}:{n}: no file {file_part}")
                continue
            if fragment and dest.endswith(".md") and fragment not in anchors(dest):
                problems.append(f"{rel_page}:{n}: no heading #{fragment} in {os.path.relpath(dest, ROOT)}")
        arch = (rel_page in (os.path.join("docs", "ARCHITECTURE.md"), "CONTRIBUTING.md")
                or rel_page.startswith(os.path.join("docs", "architecture") + os.sep))
        for path in named_files(line, arch):
            top = path.split("/")[0]
            full = os.path.join(ROOT, path) if top in TOP_FOLDERS else os.path.join(ROOT, "src", path)
            if not os.path.exists(full):
                problems.append(f"{rel_page}:{n}: no file {path}")


def named_files(line, arch):
    """The tree's paths a line names: in backticks anything under a top-level
    folder; anywhere, a source or header file (ARCHITECTURE.md names them
    from src/, as pages/RT_Main.cpp)."""
    names = set()
    for span in re.findall(r"`([^`]+)`", line):
        path = span.strip()
        if " " in path or any(c in path for c in "*?<>[]{}$") or "NAME" in path or "..." in path:
            continue
        if "/" in path and path.split("/")[0] in TOP_FOLDERS:
            names.add(path.rstrip("/"))
    folders = "|".join(TOP_FOLDERS + tuple(SRC_FOLDERS) if arch else TOP_FOLDERS)
    for m in re.finditer(r"(?<![\w./-])((?:%s)/[\w/.-]*\w\.(?:h|cpp|c|cmake|py|sh|md|txt))\b" % folders, line):
        names.add(m.group(1))
    return names


def main():
    pages = [os.path.join(ROOT, "README.md"), os.path.join(ROOT, "CONTRIBUTING.md")]
    docs = os.path.join(ROOT, "docs")
    pages += sorted(os.path.join(docs, p) for p in os.listdir(docs) if p.endswith(".md"))
    layers = os.path.join(docs, "architecture")
    pages += sorted(os.path.join(layers, p) for p in os.listdir(layers) if p.endswith(".md"))
    problems = []
    for page in pages:
        check_page(page, problems)
    problems = list(dict.fromkeys(problems))
    for p in problems:
        print(p)
    print(f"{len(pages)} pages checked, {len(problems)} broken pointers")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
