#!/usr/bin/env python3
"""Each program's options, its manual's and its --help's, are the same: the manual's SYNOPSIS,
the heads of its OPTIONS and the usage lines of --help name the same options, every one of them
is one the program takes, and an option that another program's manual names but its own does
not is an unknown option to it. Its --help names this manual, run from the build tree.

    manual_options.py PROGRAM MANUAL [PROGRAM MANUAL ...]
"""

import os
import re
import shlex
import subprocess
import sys
import tempfile

OPTION = re.compile(r"\\-\\-([a-z]*)")  # in roff source: \-\-name, or \-\- alone


def sections(manual: str) -> dict:
    """The text of each .SH section of a manual page's source, by its name."""
    found, name = {}, None
    with open(manual, encoding="utf-8") as f:
        for line in f:
            if line.startswith(".SH "):
                name = line[4:].strip().strip('"')
                found[name] = ""
            elif name is not None:
                found[name] += line
    return found


def manual_options(manual: str) -> tuple:
    """The options in SYNOPSIS, and in the heads of the tagged paragraphs of OPTIONS."""
    text = sections(manual)
    synopsis = {"--" + name for name in OPTION.findall(text["SYNOPSIS"])}
    lines = text["OPTIONS"].splitlines()
    heads = [lines[k + 1] for k, line in enumerate(lines[:-1]) if re.match(r"\.TP( |$)", line)]
    described = {"--" + name for head in heads for name in OPTION.findall(head)}
    return synopsis, described


def help_options(program: str) -> tuple:
    """--help's text; the options of its usage lines, and of its list (each with whether
    it is followed by a value there)."""
    text = subprocess.run([program, "--help"], capture_output=True, text=True, check=True).stdout
    usage, listed = set(), {}
    for line in text.splitlines():
        if line.startswith(("usage: ", "   or: ")):
            usage |= set(re.findall(r"--[a-z]*", line))
        listing = re.match(r"  (--[a-z]+)( [A-Z]+)?  ", line)
        if listing:
            listed[listing.group(1)] = listing.group(2) is not None
    return text, usage, listed


def complaint(program: str, arguments: list) -> str:
    """Standard error of the program run on `arguments` in an empty folder, from no input."""
    with tempfile.TemporaryDirectory() as empty:
        return subprocess.run([program, *arguments], cwd=empty, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=30, check=False).stderr


def check(program: str, manual: str, others: set) -> list:
    name = os.path.basename(program)
    problems = []
    synopsis, described = manual_options(manual)
    text, usage, listed = help_options(program)
    if synopsis != described:
        problems.append(f"{manual}: SYNOPSIS names {sorted(synopsis)}, OPTIONS {sorted(described)}")
    if synopsis != usage:
        problems.append(f"{manual}: SYNOPSIS names {sorted(synopsis)}, {name} --help {sorted(usage)}")
    if set(listed) | {"--"} != usage:
        problems.append(f"{name} --help: its list {sorted(listed)}, its usage {sorted(usage)}")
    for option, takes_value in listed.items():
        if option in ("--help", "--version"):
            continue
        arguments = [option, "1"] if takes_value else [option]
        if "unknown option" in complaint(program, arguments):
            problems.append(f"{name} does not take {option}, which its manual names")
    for option in sorted(others - synopsis):
        if f"unknown option '{option}'" not in complaint(program, [option, "1"]):
            problems.append(f"{name} takes {option}, which only another program's manual names")
    manual_line = text.splitlines()[-1]
    named = shlex.split(manual_line.removeprefix("The manual: "))
    if (not manual_line.startswith("The manual: ") or len(named) != 2 or named[0] != "man"
            or not os.path.isfile(named[1]) or not os.path.samefile(named[1], manual)):
        problems.append(f"{name} --help does not name {manual}: {manual_line!r}")
    return problems


def main() -> int:
    pairs = [(os.path.abspath(program), manual)
             for program, manual in zip(sys.argv[1::2], sys.argv[2::2])]
    every = {manual: manual_options(manual)[0] for _, manual in pairs}
    problems = []
    for program, manual in pairs:
        others = set().union(*(options for page, options in every.items() if page != manual))
        problems += check(program, manual, others)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
