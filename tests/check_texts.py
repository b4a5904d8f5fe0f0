#!/usr/bin/env python3
"""Checks the texts a user reads against what the programs say of themselves.

For the Windows package's README and each manual page: every option it
names (--NAME, and -h) is one that a program's --help lists, with a value
that --help lists for it; every option that --help lists is named in it
(each manual page against its own program, the README against all three);
every error line it shows is one that a program prints: a line of the
programs' table of lines (every "Error: ..." string of the sources), where
%s or %d stands for anything, with a file's name and the system's reason
after the lines about files; and the README's commands, which are for cmd
as well as PowerShell, quote with double quotes alone.

    tests/check_texts.py SRC_DIR README_TXT MAN_DIR LAUNCHER ZORVANEL PREVIEW PREPARE

LAUNCHER is run before each program ("" for none). Exits 77 (skipped) when
groff, which renders the manual pages, is not installed.
"""
import pathlib
import re
import shutil
import subprocess
import sys

# The lines after which the preparer and the preview name the file and give
# the system's reason (see kFileFault in src/text/messages.hpp).
FILE_LINES = {"kInputNotOpened", "kInputNotRead", "kOutputNotOpened", "kOutputNotWritten",
              "kOutputNotFlushed"}
# The lines about a picture, after which its file's name follows (and for
# the decoder's, its reason): kFileFaultNoReason in src/text/messages.hpp.
PICTURE_LINE = re.compile(r"k(Prepare|Page)\w+|kNotRead\w*Line")
# The preparer's lines about a --title, which follow the converter's words.
TITLE_LINES = {"kPrepareTitleTooLong", "kPrepareTitleTooWide", "kPrepareTitleCharacter"}

LITERALS = re.compile(r'"((?:[^"\\]|\\.)*)"((?:\s*"(?:[^"\\]|\\.)*")*)')


def table_of_lines(src):
    """Each error line of the sources as a regular expression."""
    patterns = []
    for path in sorted(src.rglob("*.[ch]pp")):
        text = path.read_text(encoding="utf-8")
        for match in LITERALS.finditer(text):
            literal = match.group(1) + "".join(
                re.findall(r'"((?:[^"\\]|\\.)*)"', match.group(2)))
            literal = literal.replace("\\n", "").replace('\\"', '"').replace("\\\\", "\\")
            before = text[:match.start()].rstrip()
            name = re.search(r'(k\w+)\[\]\s*=\s*$', before)
            if name and name.group(1) in TITLE_LINES:
                literal = "Error: " + literal
            if not literal.startswith("Error: "):
                continue
            pattern = ""
            for piece in re.split(r"(%\.\*s|%s|%zu|%d)", literal):
                pattern += ".+" if piece.startswith("%") else re.escape(piece)
            # A line written in pieces: the opening quote of what follows.
            if literal.endswith(" '"):
                pattern += ".+'"
            if name and name.group(1) in FILE_LINES:
                pattern += r"(?:(?::| ) ?.+: .+)?"
            elif name and PICTURE_LINE.fullmatch(name.group(1)):
                pattern += r"(?:: .+)?"
            patterns.append(re.compile(pattern + "$"))
    return patterns


def run(launcher, program, argument):
    command = ([launcher] if launcher else []) + [program, argument]
    out = subprocess.run(command, capture_output=True, check=True).stdout
    return out.decode("utf-8").replace("\r\n", "\n")


OPTION = re.compile(r"(?<![\w-])(--[a-z][a-z-]*|-h)(?![\w-])(=[a-z|-]+[a-z])?")


def options_of(text):
    """The options a text names, and the values it gives each."""
    names, values = set(), set()
    for match in OPTION.finditer(text):
        names.add(match.group(1))
        if match.group(2):
            for value in match.group(2)[1:].split("|"):
                values.add((match.group(1), value))
    return names, values


def error_lines(text):
    return [line.strip() for line in text.splitlines() if line.strip().startswith("Error: ")]


def render(page):
    out = subprocess.run(["groff", "-rHY=0", "-t", "-man", "-Tutf8", "-P-cbou", "-rLL=200n",
                          str(page)], capture_output=True, check=True).stdout
    text = out.decode("utf-8")
    for a, b in (("\u2010", "-"), ("\u2212", "-"), ("\u2018", "'"), ("\u2019", "'")):
        text = text.replace(a, b)
    return text


def main():
    src, readme, man, launcher = (pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]),
                                  pathlib.Path(sys.argv[3]), sys.argv[4])
    programs = dict(zip(["zorvanel", "zorvanel-preview", "zorvanel-prepare"], sys.argv[5:8]))
    if shutil.which("groff") is None:
        print("skipped: groff is not installed (Debian: groff-base)")
        return 77
    table = table_of_lines(src)
    helps = {name: options_of(run(launcher, path, "--help")) for name, path in programs.items()}
    all_names = set().union(*(names for names, _ in helps.values()))
    all_values = set().union(*(values for _, values in helps.values()))
    texts = [("README.txt", readme.read_text(encoding="utf-8"), all_names)]
    for name in programs:
        texts.append((name + ".1", render(man / (name + ".1")), helps[name][0]))
    failures = 0
    for title, text, listed in texts:
        # An error line quotes what was typed, options that are none too.
        names, values = options_of("\n".join(
            line for line in text.splitlines() if not line.strip().startswith("Error: ")))
        for name in sorted(names - all_names):
            print(f"{title} names {name}, which no program's --help lists")
            failures += 1
        for name in sorted(listed - names):
            print(f"{title} lacks {name}, which --help lists")
            failures += 1
        for name, value in sorted(values):
            if name in all_names and any(n == name for n, _ in all_values) and \
                    (name, value) not in all_values:
                print(f"{title} gives {name}={value}, a value --help does not list")
                failures += 1
        for line in error_lines(text):
            if not any(pattern.match(line) for pattern in table):
                print(f"{title} shows a line no program prints: {line}")
                failures += 1
    # The README's commands run in cmd too, which takes no single quotes.
    for line in texts[0][1].splitlines():
        if re.match(r"  (\S.*\|\s*)?(\.\\)?zorvanel(-prepare|-preview)?(\.exe)?\s", line) and \
                "'" in line:
            print(f"README.txt quotes a command with single quotes, which cmd does not take: {line}")
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
