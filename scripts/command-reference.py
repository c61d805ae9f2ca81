#!/usr/bin/env python3
"""Writes docs/commands.md, the command reference, from the rows of the
command table: src/actions/Commands.def (name, id, family, argument counts,
flags, argument kinds), src/actions/CommandSummaries.def (what each command
does, and the manual section that describes it) and the argument kinds of
src/actions/CommandApi.h.

Usage: command-reference.py [--check] [--list FILE] [SOURCE_DIR]
  (no option)  write docs/commands.md
  --check      write nothing; exit 1 when docs/commands.md is not what this
               script makes, or when the tables do not agree
  --list FILE  also compare the rows with FILE, the output of
               `vellion --list-commands` (ids, names, counts, kinds)"""
import os
import re
import sys

REGENERATE = "python3 scripts/command-reference.py"
PAGE = os.path.join("docs", "commands.md")

# What a flag of a row means to an author, in the order the page shows them.
FLAG_TEXT = {
    "SafeRefused": "safe mode: refused",
    "SafeConfined": "safe mode: files confined",
    "NoBrowser": "refused from a web page",
    "PageChange": "changes the page",
    "X11": "needs X11",
    "Web": "needs the web engine",
    "Flash": "needs the web engine and Ruffle",
    "Sound": "plays sound",
}
# Flags that describe how the interpreter prepares the arguments, shown with them.
ARG_FLAGS = {"OwnArgs"}

TITLES = None  # the key of sections() under which the headings' texts are

FAMILY_TITLE = {
    "Pages": "Pages and menus",
    "Windows": "Dialogs, popups, floating windows and find",
    "Media": "Sound and video",
    "Services": "Files, registry, printing, internet and other programs",
    "Actions": "Variables, text, numbers and flow",
    "Objects": "Page objects",
}

ROW = re.compile(r"^VL_COMMAND\(\s*(\w+)\s*,\s*(\d+)\s*,\s*(\w+)\s*,\s*(\d+)\s*,\s*(\d+)\s*,\s*([\w |]+?)\s*,"
                 r"\s*\(([^)]*)\)\s*\)\s*$")
SUMMARY = re.compile(r'^VL_COMMAND_SUMMARY\(\s*(\w+)\s*,\s*"([^"\\]*)"\s*,\s*"([^"\\]*)"\s*\)\s*$')
KIND = re.compile(r"^\s*Arg(\w+)\s*=\s*(\d+)\s*,?\s*//\s*(.*)$")


class Problems(list):
    def add(self, where, text):
        self.append(f"{where}: {text}")


def read_lines(root, rel):
    with open(os.path.join(root, rel), encoding="utf-8") as f:
        return f.read().split("\n")


def read_rows(root, problems):
    rel = os.path.join("src", "actions", "Commands.def")
    rows = []
    for n, line in enumerate(read_lines(root, rel), 1):
        if not line.startswith("VL_COMMAND("):
            continue
        m = ROW.match(line)
        if not m:
            problems.add(f"{rel}:{n}", "a row this script cannot read")
            continue
        name, cid, family, lo, hi, flags, kinds = m.groups()
        rows.append({
            "name": name, "id": int(cid), "family": family, "min": int(lo), "max": int(hi),
            "flags": [] if flags.strip() == "None" else [f.strip() for f in flags.split("|")],
            "kinds": [k.strip() for k in kinds.split(",") if k.strip()], "where": f"{rel}:{n}",
        })
    return rows


def read_kinds(root):
    """ArgKind names (without "Arg") -> (code, what the comment says)."""
    kinds = {}
    inside = False
    for line in read_lines(root, os.path.join("src", "actions", "CommandApi.h")):
        if line.startswith("enum ArgKind"):
            inside = True
            continue
        if inside and line.startswith("}"):
            break
        m = KIND.match(line) if inside else None
        if m:
            kinds[m.group(1)] = (int(m.group(2)), m.group(3).strip())
    return kinds


def read_summaries(root, problems):
    rel = os.path.join("src", "actions", "CommandSummaries.def")
    out = []
    for n, line in enumerate(read_lines(root, rel), 1):
        if not line.startswith("VL_COMMAND_SUMMARY("):
            continue
        m = SUMMARY.match(line)
        if not m:
            problems.add(f"{rel}:{n}", 'not VL_COMMAND_SUMMARY(Name, "what it does", "page.md#section")')
            continue
        out.append({"name": m.group(1), "text": m.group(2).strip(), "manual": m.group(3).strip(),
                    "where": f"{rel}:{n}"})
    return out


def slug(heading):
    """The anchor a heading gets (as tests/docs/check_links.py makes it)."""
    s = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return s.replace(" ", "-")


def sections(root, page):
    """Anchor -> text of that section of docs/PAGE ("" for the whole page)."""
    path = os.path.join(root, "docs", page)
    if not os.path.isfile(path):
        return None
    with open(path, encoding="utf-8") as f:
        text = f.read()
    found = {"": text}
    titles = {}
    current = None
    fenced = False
    for line in text.split("\n"):
        if line.lstrip().startswith("```"):
            fenced = not fenced
        m = None if fenced else re.match(r"^#{1,6}\s+(.*?)\s*#*\s*$", line)
        if m:
            current = slug(m.group(1))
            found.setdefault(current, "")
            titles.setdefault(current, m.group(1).replace("`", ""))
            titles.setdefault("", m.group(1).replace("`", ""))
            continue
        if current is not None:
            found[current] += line + "\n"
    found[TITLES] = titles
    return found


def check_tables(root, rows, kinds, summaries, problems):
    names = [r["name"] for r in rows]
    seen = set()
    for r in rows:
        if r["name"] in seen:
            problems.add(r["where"], f"{r['name']} has two rows")
        seen.add(r["name"])
        if len(r["kinds"]) != r["max"] or r["min"] > r["max"]:
            problems.add(r["where"], f"{r['name']}: {len(r['kinds'])} kinds for {r['min']} to {r['max']} arguments")
        for k in r["kinds"]:
            if k not in kinds:
                problems.add(r["where"], f"{r['name']}: no argument kind Arg{k}")
        for f in r["flags"]:
            if f not in FLAG_TEXT and f not in ARG_FLAGS:
                problems.add(r["where"], f"{r['name']}: the flag {f} is new here: say what it means in "
                             "FLAG_TEXT of scripts/command-reference.py")
    by_name = {}
    for s in summaries:
        if s["name"] in by_name:
            problems.add(s["where"], f"{s['name']} has two summaries")
        by_name[s["name"]] = s
        if s["name"] not in seen:
            problems.add(s["where"], f"{s['name']} has a summary but no row in src/actions/Commands.def")
        text = s["text"]
        if not text or not text.isascii() or "|" in text or len(text) > 120:
            problems.add(s["where"], f"{s['name']}: the summary must be one line of plain ASCII, at most 120 "
                         "characters, without |")
        if s["manual"]:
            page, _, anchor = s["manual"].partition("#")
            parts = sections(root, page)
            if parts is None:
                problems.add(s["where"], f"{s['name']}: no page docs/{page}")
            elif anchor not in parts or anchor is TITLES:
                problems.add(s["where"], f"{s['name']}: no section #{anchor} in docs/{page}")
            elif not re.search(r"`%s\b" % re.escape(s["name"]), parts[anchor]):
                problems.add(s["where"], f"{s['name']}: docs/{s['manual']} does not name it")
    for r in rows:
        if r["name"] not in by_name:
            problems.add(r["where"], f"{r['name']} has no summary: add its line to src/actions/CommandSummaries.def")
    order = [s["name"] for s in summaries if s["name"] in seen]
    if not problems and order != names:
        problems.add("src/actions/CommandSummaries.def", "the summaries are not in the order of the rows")
    return by_name


def check_list(path, rows, kinds, problems):
    """Compares the rows with what `vellion --list-commands` printed."""
    codes = {name: code for name, (code, _) in kinds.items()}
    want = {}
    for r in rows:
        ks = " ".join(str(codes.get(k, "?")) for k in r["kinds"]) or "-"
        want[r["name"]] = (str(r["id"]), str(r["min"]), str(r["max"]), ks)
    got = {}
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 5:
                problems.add(f"{path}:{n}", "not a line of --list-commands")
                continue
            got[fields[1]] = (fields[0], fields[2], fields[3], fields[4])
    for name, facts in want.items():
        if name not in got:
            problems.add(path, f"{name} is a row but the player does not list it")
        elif got[name] != facts:
            problems.add(path, f"{name}: the player lists {got[name]}, the row says {facts}")
    for name in got:
        if name not in want:
            problems.add(path, f"the player lists {name}, which has no row")


def arguments(r):
    if not r["kinds"]:
        text = "none"
    else:
        text = ", ".join(r["kinds"])
        optional = r["max"] - r["min"]
        if optional:
            text += f" (the last {optional} optional)" if optional > 1 else " (the last optional)"
    if "OwnArgs" in r["flags"]:
        text += "; prepared by the command itself"
    return text


def render(root, rows, kinds, summaries):
    out = []
    w = out.append
    w("# Command reference")
    w("")
    w("<!-- Written by scripts/command-reference.py from src/actions/Commands.def and")
    w("     src/actions/CommandSummaries.def: edit those and run it, not this page. -->")
    w("")
    w(f"Every built-in command of the action language, {len(rows)} in all, in the order of the command table")
    w("(the order of `vellion --list-commands`), one table for each folder of `src/` that holds the handlers.")
    w("Command names are not case-sensitive. A plug-in adds commands of its own")
    w("(see [Plug-ins](plug-ins.md#plug-ins)); they are not listed here.")
    w("")
    w("**Arguments** are given by kind, which says how the player prepares each one before the command")
    w("runs. When a row allows fewer arguments than kinds, the last ones may be left out.")
    w("")
    w("| Kind | Code | Preparation |")
    w("|---|---|---|")
    used = {k for r in rows for k in r["kinds"]}
    for name, (code, what) in sorted(kinds.items(), key=lambda kv: kv[1][0]):
        if name in used:
            what = re.sub(r"\bArg(\w+)", r"\1", what)
            w(f"| {name} | {code} | {what} |")
    w("")
    w("**Restrictions** come from the flags of the rows:")
    w("")
    w("- *safe mode: refused*: under `--safe` the command is refused ([Safe mode](safe-mode.md) says what the")
    w("  user sees);")
    w("- *safe mode: files confined*: under `--safe` the files it reads or writes must be in the publication's")
    w("  folder or the run's own folders; any other is refused;")
    w("- *refused from a web page*: refused in an action started by a link of a web-browser object;")
    w("- *changes the page*: refused in the actions that run while a page is being left or changed;")
    w("- *needs X11*, *needs the web engine*, *needs the web engine and Ruffle*, *plays sound*: what the")
    w("  command needs of this host; [`vlpack check`](vlpack.md#will-it-play-here-vlpack-check) reports")
    w("  the commands a publication uses that this host cannot do.")
    w("")
    w("The last column links the manual's section that describes the command, where one does.")
    families = []
    for r in rows:
        if r["family"] not in families:
            families.append(r["family"])
    for fam in families:
        w("")
        w(f"## {FAMILY_TITLE.get(fam, fam)}")
        w("")
        w(f"Handlers in `src/{fam.lower()}`.")
        w("")
        w("| Command | Id | Arguments | What it does | Restrictions | Manual |")
        w("|---|---|---|---|---|---|")
        for r in rows:
            if r["family"] != fam:
                continue
            s = summaries.get(r["name"], {"text": "", "manual": ""})
            restrictions = ", ".join(FLAG_TEXT[f] for f in FLAG_TEXT if f in r["flags"]) or "-"
            manual = "-"
            if s["manual"]:
                page, _, anchor = s["manual"].partition("#")
                manual = f"[{sections(root, page)[TITLES][anchor]}]({s['manual']})"
            w(f"| `{r['name']}` | {r['id']} | {arguments(r)} | {s['text']} | {restrictions} | {manual} |")
    return "\n".join(out) + "\n"


def main(argv):
    check = "--check" in argv
    argv = [a for a in argv if a != "--check"]
    listing = None
    if "--list" in argv:
        i = argv.index("--list")
        if i + 1 >= len(argv):
            print(__doc__)
            return 2
        listing = argv[i + 1]
        del argv[i:i + 2]
    root = os.path.abspath(argv[0] if argv else os.path.join(os.path.dirname(__file__), ".."))
    problems = Problems()
    rows = read_rows(root, problems)
    kinds = read_kinds(root)
    summaries = check_tables(root, rows, kinds, read_summaries(root, problems), problems)
    if listing:
        check_list(listing, rows, kinds, problems)
    if problems:
        for p in problems:
            print(p)
        print(f"{len(problems)} problem{'' if len(problems) == 1 else 's'} in the command tables; fix them, then run `{REGENERATE}` "
              f"to write {PAGE}")
        return 1
    text = render(root, rows, kinds, summaries)
    page = os.path.join(root, PAGE)
    if check:
        try:
            with open(page, encoding="utf-8") as f:
                current = f.read()
        except OSError:
            current = None
        if current != text:
            print(f"{PAGE} is not what the command tables make: run `{REGENERATE}` and commit the result")
            return 1
        print(f"{PAGE} is up to date ({len(rows)} commands)")
        return 0
    tmp = page + ".new"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, page)
    print(f"wrote {PAGE} ({len(rows)} commands)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
