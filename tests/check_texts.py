#!/usr/bin/env python3
"""Checks the texts a user reads against what the programs say of themselves.

For the Windows package's README and each manual page: every option it
names (--NAME, and -h) is one that a program's --help lists, with a value
that --help lists for it; every option that --help lists is named in it
(each manual page against its own program, the README against all three);
every error line it shows is one that a program prints: a line of the
programs' table of lines (every "Error: ..." string of the sources), where
%s, %d or %lu stands for anything, with a file's name and the system's reason
after the lines about files; and the README's commands, which are for cmd
as well as PowerShell, quote with double quotes alone.

Each of zorvanel-prepare's options of values, wherever --help, the Windows
README, a manual page or the README's table of options lists its values,
gives the default first (the README's table: marks it "(the default") and
every value the option table gives (OPTION_TABLE prints it), and no other
but a second name that the preparer takes (--gravity=center).

    tests/check_texts.py SRC_DIR README_TXT MAN_DIR LAUNCHER ZORVANEL PREVIEW PREPARE \
        OPTION_TABLE README_MD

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
            for piece in re.split(r"(%\.\*s|%s|%lu|%d)", literal):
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


def option_table(launcher, program):
    """Each option of values: its default and its values, from the option table."""
    table = {}
    for line in run(launcher, program, "").splitlines():
        name, default, takes = line.split("\t")
        values = re.split(r", | or ", takes) if name != "gamma" else None
        table[name] = (default, values)
    return table


def value_lists(text):
    """Each --NAME=a|b|c that a text writes, as (NAME, [a, b, c])."""
    return [(m.group(1)[2:], m.group(2)[1:].split("|")) for m in OPTION.finditer(text)
            if m.group(2) and "|" in m.group(2)]


def table_lists(markdown):
    """The README's table of options: (NAME, values in order, the default)."""
    lists = []
    for row in re.finditer(r"^\| `--([a-z]+)=` \| ([^|]*) \|", markdown, re.M):
        values = re.findall(r"`([^`]+)`", row.group(2))
        default = re.search(r"`([^`]+)` \(the default", row.group(2))
        lists.append((row.group(1), values, default.group(1) if default else None))
    return lists


def second_name(launcher, prepare, name, value):
    """True when the preparer takes --NAME=VALUE (a second name of a value)."""
    command = ([launcher] if launcher else []) + [prepare, f"--{name}={value}", "--help"]
    return subprocess.run(command, capture_output=True).returncode == 0


def check_values(title, table, lists, taken):
    """Each list gives the default first and the table's values; prints what is wrong."""
    failures = 0
    for name, values, default in lists:
        if name not in table:
            continue
        truth, every = table[name]
        if default is None:
            default = values[0]
        if default != truth:
            print(f"{title} gives {default} as the default of --{name}, which is {truth}")
            failures += 1
        if every is None:
            continue
        for value in every:
            if value not in values:
                print(f"{title} lacks --{name}={value}")
                failures += 1
        for value in values:
            if value not in every and not taken(name, value):
                print(f"{title} gives --{name}={value}, which the preparer does not take")
                failures += 1
    return failures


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
    table = option_table(launcher, sys.argv[8])
    markdown = pathlib.Path(sys.argv[9]).read_text(encoding="utf-8")
    if shutil.which("groff") is None:
        print("skipped: groff is not installed (Debian: groff-base)")
        return 77
    lines = table_of_lines(src)
    help_texts = {name: run(launcher, path, "--help") for name, path in programs.items()}
    helps = {name: options_of(text) for name, text in help_texts.items()}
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
            if not any(pattern.match(line) for pattern in lines):
                print(f"{title} shows a line no program prints: {line}")
                failures += 1
    # The values of each option, its default first.
    def taken(name, value):
        return second_name(launcher, programs["zorvanel-prepare"], name, value)
    for title, text in [("zorvanel-prepare --help", help_texts["zorvanel-prepare"]),
                        ("zorvanel-preview --help", help_texts["zorvanel-preview"])] + \
            [(title, text) for title, text, _ in texts]:
        lists = [(name, values, None) for name, values in value_lists(text)]
        failures += check_values(title, table, lists, taken)
    given = table_lists(markdown)
    failures += check_values("README.md", table, given, taken)
    for name in sorted(set(table) - {name for name, _, _ in given}):
        print(f"README.md's table of options lacks --{name}=")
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
