#!/usr/bin/env python3
"""One-rule mutants: each flips one comparison or constant of a rule by one
and must make a unit test fail. Prints the mutants that survive; exits 1
when any does.

  scripts/mutants.py [LIST] [--only TEXT] [--jobs N] [--shard I/N]

LIST (default scripts/mutants.txt) holds one mutant a line:
  path | text | replacement
the text found once in the file (or "text @N" for its Nth place). A line
"filter: PATTERN" names the gtest suites tried first for the mutants after
it; a mutant they do not kill is tried on every test before it counts as
surviving. The tracked files are copied to build/mut/src and built in
build/mut/build (build/mut/I/ for shard I), so the working tree is never
touched; a mutant that does not build is reported as such."""

import argparse
import pathlib
import shutil
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
MUT = ROOT / "build" / "mut"
SRC = MUT / "src"
BUILD = MUT / "build"
TARGETS = ["tradewyn_tests", "sysop_tests"]


def use_shard(index):
    """Shard I of a run split in parts builds in build/mut/I of its own."""
    global SRC, BUILD
    SRC, BUILD = MUT / str(index) / "src", MUT / str(index) / "build"


def parse(list_path):
    mutants = []
    test_filter = "*"
    for number, line in enumerate(list_path.read_text().splitlines(), 1):
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        if line.startswith("filter:"):
            test_filter = line.split(":", 1)[1].strip()
            continue
        fields = [f.strip() for f in line.split(" | ")]
        if len(fields) != 3:
            sys.exit(f"{list_path}:{number}: want 'path | text | replacement'")
        path, text, replacement = fields[:3]
        place = None  # the text's one place
        if " @" in text and text.rsplit(" @", 1)[1].isdigit():
            text, place = text.rsplit(" @", 1)[0], int(text.rsplit(" @", 1)[1])
        mutants.append({"line": number, "path": path, "text": text, "place": place,
                        "new": replacement, "filter": test_filter})
    return mutants


def copy_tree():
    """The tracked files as they are now; only changed ones are copied, so
    the copy's build stays incremental, and files gone are removed."""
    files = subprocess.run(["git", "ls-files", "-z"], cwd=ROOT, check=True,
                           capture_output=True).stdout.decode().split("\0")
    names = {name for name in files if name and (ROOT / name).is_file()}
    for name in names:
        source, target = ROOT / name, SRC / name
        if not target.exists() or target.read_bytes() != source.read_bytes():
            target.parent.mkdir(parents=True, exist_ok=True)
            # A time of now, not the source's: an object built since from a
            # mutant must not look newer than the file that replaces it.
            shutil.copyfile(source, target)
            shutil.copymode(source, target)
    for path in SRC.rglob("*"):
        if path.is_file() and path.relative_to(SRC).as_posix() not in names:
            path.unlink()


def build(jobs):
    if not (BUILD / "CMakeCache.txt").exists():
        subprocess.run(["cmake", "-S", str(SRC), "-B", str(BUILD), "-DTRADEWYN_WERROR=ON"],
                       check=True, capture_output=True)
    result = subprocess.run(["cmake", "--build", str(BUILD), f"-j{jobs}", "--target", *TARGETS],
                            capture_output=True, text=True)
    return result.returncode == 0, result.stdout[-2000:] + result.stderr[-2000:]


def tests_pass(test_filter):
    for target in TARGETS:
        try:
            result = subprocess.run(
                [str(BUILD / "tests" / target), f"--gtest_filter={test_filter}",
                 "--gtest_fail_fast", "--gtest_brief=1"],
                cwd=BUILD / "tests", capture_output=True, text=True, timeout=600)
        except subprocess.TimeoutExpired:
            return False, f"{target}: timed out"
        if result.returncode != 0:
            failed = [l for l in result.stdout.splitlines() if l.startswith("[  FAILED  ]")]
            return False, f"{target}: " + (failed[0] if failed else f"exit {result.returncode}")
    return True, ""


def place_of(content, text, place):
    if place is None:
        return content.find(text) if content.count(text) == 1 else -1
    at = -1
    for _ in range(place):
        at = content.find(text, at + 1)
        if at < 0:
            return -1
    return at


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("list", nargs="?", default=str(ROOT / "scripts" / "mutants.txt"))
    parser.add_argument("--only", default="", help="only mutants whose path holds this text")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--shard", default="",
                        help="I/N: every Nth mutant from the Ith, in a tree of its own")
    args = parser.parse_args()
    mutants = [m for m in parse(pathlib.Path(args.list)) if args.only in m["path"]]
    if args.shard:
        index, count = (int(n) for n in args.shard.split("/"))
        mutants = mutants[index::count]
        use_shard(index)

    copy_tree()
    for m in mutants:
        original = (SRC / m["path"]).read_text()
        at = place_of(original, m["text"], m["place"])
        if at < 0:
            sys.exit(f"line {m['line']}: {m['text']!r} is not in {m['path']} once")
    ok, log = build(args.jobs)
    if not ok:
        sys.exit("the unmutated tree does not build:\n" + log)
    passed, why = tests_pass("*")
    if not passed:
        sys.exit("the unmutated tree does not pass its tests: " + why)

    survived, unbuilt = [], []
    for m in mutants:
        target = SRC / m["path"]
        original = target.read_text()
        at = place_of(original, m["text"], m["place"])
        name = f"{m['path']}:{original[:at].count(chr(10)) + 1}: {m['text']} -> {m['new']}"
        try:
            target.write_text(original[:at] + m["new"] + original[at + len(m["text"]):])
            ok, log = build(args.jobs)
            if not ok:
                unbuilt.append(name)
                print(f"NOT BUILT  {name}", flush=True)
                continue
            passed, why = tests_pass(m["filter"])
            if passed and m["filter"] != "*":
                passed, why = tests_pass("*")
            print(f"{'SURVIVED' if passed else 'killed  '}   {name}   {why}", flush=True)
            if passed:
                survived.append(name)
        finally:
            target.write_text(original)
    build(args.jobs)
    print(f"\n{len(mutants)} mutants: {len(mutants) - len(survived) - len(unbuilt)} killed, "
          f"{len(survived)} survived, {len(unbuilt)} not built")
    for name in survived:
        print("  survived: " + name)
    return 1 if survived else 0


if __name__ == "__main__":
    sys.exit(main())
