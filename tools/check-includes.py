#!/usr/bin/env python3
"""Checks every quoted include of the source tree against the folder table of docs/engine.md.

Each row of the table names a folder (or several) and the folders it may include besides itself;
"the game folders" stands for the list the paragraph above the table gives, "nothing" for none.
A file belongs to the row of its deepest listed folder. Also holds that no game folder, scenes/ nor
platform/ includes SDL, HTTP or socket headers. Prints each offending include and exits 1 on any.

    check-includes.py [ROOT]   ROOT is the source tree (the script's parent folder by default)
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
DOC = ROOT / "docs" / "engine.md"
SOURCES = (".h", ".hpp", ".cpp", ".cc")
SKIPPED = ("tests/", "bench/", "build", "dist/", ".git/")
# What no game folder, scenes/ nor platform/ reaches: windows, sound, HTTP, sockets.
FORBIDDEN_SYSTEM = re.compile(r"^(SDL|httplib|curl/|boost/|emscripten|sys/socket|netinet/|arpa/)")


def fail(message):
    print(f"check-includes: {message}", file=sys.stderr)
    sys.exit(2)


def read_table():
    text = DOC.read_text(encoding="utf-8")
    folders = re.search(r"The game folders are (.*?)\.\s", text, re.S)
    if not folders:
        fail(f"{DOC.name} does not say which the game folders are")
    game = re.findall(r"`([^`]+/)`", folders.group(1))
    rows = {}
    header = text.find("| folder | may include |")
    if header < 0:
        fail(f"no folder table in {DOC.name}")
    for line in text[header:].split("\n\n", 1)[0].splitlines()[2:]:
        cells = [c.strip() for c in line.strip().strip("|").split("|")] if line.startswith("| `") else []
        if len(cells) != 2:
            continue
        owners = re.findall(r"`([^`]+/)`", cells[0])
        allowed = set(re.findall(r"`([^`]+/)`", cells[1]))
        if "the game folders" in cells[1]:
            allowed |= set(game)
        elif not allowed and cells[1] != "nothing":
            fail(f"a row of the folder table names nothing it may include: {line}")
        for owner in owners:
            rows[owner] = allowed
    if "platform/" not in rows:
        fail(f"no folder table in {DOC.name}")
    return game, rows


def row_of(path, rows):
    best = None
    for folder in rows:
        if path.startswith(folder) and (best is None or len(folder) > len(best)):
            best = folder
    return best


def main():
    game, rows = read_table()
    plain = set(game) | {"scenes/", "platform/"}
    include = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
    faults = []
    checked = 0
    for file in sorted(ROOT.rglob("*")):
        rel = file.relative_to(ROOT).as_posix()
        if file.suffix not in SOURCES or rel.startswith(SKIPPED) or "/" not in rel and not rel.endswith(SOURCES):
            continue
        owner = row_of(rel, rows)
        if owner is None:
            faults.append(f"{rel}: its folder has no row in the folder table")
            continue
        checked += 1
        for number, line in enumerate(file.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            m = include.match(line)
            if not m:
                continue
            kind, target = m.groups()
            if kind == "<":
                if owner in plain and FORBIDDEN_SYSTEM.match(target):
                    faults.append(f"{rel}:{number}: {owner} includes <{target}>")
                continue
            if "/" not in target:
                continue  # a file beside it (generated headers, third-party single files)
            target_row = row_of(target, rows)
            if target_row is None or target_row == owner:
                if target_row is None and (ROOT / target).exists():
                    faults.append(f"{rel}:{number}: includes {target}, whose folder has no row")
                continue
            if target_row not in rows[owner]:
                faults.append(f"{rel}:{number}: {owner} may not include {target} ({target_row})")
    for f in faults:
        print(f)
    print(f"check-includes: {checked} files, {len(faults)} includes against the folder table")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
