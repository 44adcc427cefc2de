#!/usr/bin/env python3
"""clang-tidy over FILES from BUILD's compile commands, each file analysed again only when its
verdict could change: its preprocessed text (comments kept, for NOLINT), its flags, .clang-tidy
and the versions of clang-tidy and the compiler make the key. Only clean verdicts are kept, so a
finding is reported on every run until it is mended. As in ccache's direct mode, a file is not
preprocessed again while it and every file its last preprocessing included are unchanged.

    tidy-cached.py BUILD FILE...

The verdicts live in the user's cache folder ($NORVANE_TIDY_CACHE, else
$XDG_CACHE_HOME/norvane/clang-tidy), with the checkout's own path taken out of every key: a fresh
clone elsewhere on the machine finds what this one left.
"""
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys
import threading

NOISE = re.compile(r"warnings? generated|^Suppressed|^Use -header-filter|NOLINT")


def cache_dir():
    if os.environ.get("NORVANE_TIDY_CACHE"):
        return os.environ["NORVANE_TIDY_CACHE"]
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return os.path.join(base, "norvane", "clang-tidy")


def version(program):
    return subprocess.run([program, "--version"], capture_output=True, text=True,
                          check=True).stdout


def preprocess_args(entry):
    """The compile command as a preprocessor run: same flags, no object, comments kept."""
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    out, skip = [], False
    for arg in args:
        if skip:
            skip = False
        elif arg in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
        elif arg in ("-c", "-MD", "-MMD"):
            pass
        else:
            out.append(arg)
    return out + ["-E", "-C"]


MARKER = re.compile(rb'^# \d+ "([^"<][^"]*)"', re.M)


class Contents:
    """Hashes of the files that preprocessed texts came from, each file read once a run."""

    def __init__(self):
        self.known = {}

    def of(self, path):
        if path not in self.known:
            try:
                with open(path, "rb") as f:
                    self.known[path] = hashlib.sha256(f.read()).hexdigest()
            except OSError:
                self.known[path] = None
        return self.known[path]


def keyed(entry, root, common, text):
    """A key of the flags, the file's name and TEXT, with the checkout's path taken out."""
    digest = hashlib.sha256(common)
    flags = entry.get("command") or " ".join(entry["arguments"])
    for part in (flags.encode(), entry["file"].encode(), text):
        digest.update(part.replace(root, b"@ROOT@"))
        digest.update(b"\0")
    return digest.hexdigest()


def write_whole(path, text):
    """PATH holds TEXT or what it held before, never a part: runs and threads write side by side."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    part = "%s.tmp%d.%d" % (path, os.getpid(), threading.get_ident())
    with open(part, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(part, path)


def key_of(entry, root, common, contents, store):
    """The key of the preprocessed text; read from what the last preprocessing of the same file
    and flags saw when none of the files it included has changed since (as ccache's direct mode)."""
    # What names a file before preprocessing: its flags and its own text.
    direct = "d" + keyed(entry, root, common, (contents.of(entry["file"]) or "").encode())
    manifest = os.path.join(store, direct[1:3], direct)
    text_root = root.decode()
    try:
        with open(manifest, encoding="utf-8") as f:
            lines = f.read().splitlines()
        if lines and all(contents.of(path.replace("@ROOT@", text_root)) == digest
                         for digest, path in (line.split(" ", 1) for line in lines[1:])):
            return lines[0]
    except (OSError, ValueError):
        pass
    run = subprocess.run(preprocess_args(entry), cwd=entry["directory"], capture_output=True,
                         check=False)
    if run.returncode != 0:
        return None  # let clang-tidy say what is wrong
    key = keyed(entry, root, common, run.stdout)
    included = set()
    for name in MARKER.findall(run.stdout):
        path = os.path.normpath(os.path.join(entry["directory"], name.decode(errors="replace")))
        if os.path.isfile(path):
            included.add(path)
    lines = [key] + ["%s %s" % (contents.of(path), path.replace(text_root, "@ROOT@"))
                     for path in sorted(included)]
    write_whole(manifest, "\n".join(lines) + "\n")
    return key


def analyse(entry, build, root, common, store, contents):
    key = key_of(entry, root, common, contents, store)
    mark = os.path.join(store, key[:2], key) if key else None
    if mark and os.path.exists(mark):
        return True, "", True
    run = subprocess.run(["clang-tidy", "-p", build, "--quiet",
                          "--extra-arg=-Wno-unknown-warning-option", entry["file"]],
                         capture_output=True, text=True, check=False)
    said = "\n".join(line for line in (run.stdout + run.stderr).splitlines()
                     if not NOISE.search(line))
    if run.returncode == 0 and mark:
        write_whole(mark, entry["file"].replace(root.decode(), "@ROOT@") + "\n")
    return run.returncode == 0, said, False


def main():
    build, files = sys.argv[1], set(map(os.path.abspath, sys.argv[2:]))
    root = os.getcwd()
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = {os.path.abspath(os.path.join(e["directory"], e["file"])): e
                   for e in json.load(f)}
    todo = [entries[f] for f in sorted(files) if f in entries]
    compiler = (todo[0].get("arguments") or shlex.split(todo[0]["command"]))[0] if todo else "c++"
    with open(".clang-tidy", "rb") as f:
        common = f.read() + version("clang-tidy").encode() + version(compiler).encode()
    store = cache_dir()
    workers = int(os.environ.get("TIDY_JOBS") or os.cpu_count() or 2)
    failed = kept = 0
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        contents = Contents()
        runs = [pool.submit(analyse, e, build, root.encode(), common, store, contents)
                for e in todo]
        for done in runs:
            ok, said, cached = done.result()
            kept += cached
            failed += not ok
            if said:
                print(said, file=sys.stderr)
    print("check-tidy: %d files, %d verdicts kept from before, %d analysed" %
          (len(todo), kept, len(todo) - kept))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
