#!/usr/bin/env python3
"""Checks that source files compile on their own, as a unity build does not.

The libraries are built in unity batches: several .cpp files compiled as one, so a file that uses
a declaration without including its header still builds when an earlier file of its batch
included it, and breaks once the batches shift or unity builds are off. This script compiles
files one by one with -fsyntax-only and the flags the build gave their batch.

By default it checks the files a change can break: the .cpp files that differ from the merge
base with the main branch, and those that include (directly or not) a header that differs. When
the checkout is the main branch itself, the change is its last commit; when no base is found,
every file is checked.

    python3 tools/check_standalone.py BUILD_DIR [--base REF] [--all] [-j N]

BUILD_DIR is a configured and built Ninja build of the project (the generated headers must
exist). Exits 1 when a file does not compile on its own.
"""
import argparse
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SRC = os.path.join(ROOT, "src")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
SOURCE_SUFFIXES = (".cpp", ".hpp", ".h", ".inc")


def git(*args):
    out = subprocess.run(["git", *args], cwd=ROOT, capture_output=True, text=True)
    return out.stdout.strip() if out.returncode == 0 else None


def compile_commands(build_dir):
    """Each .cpp file the build compiles -> (directory, arguments) of its compile command; files
    of a unity batch get the batch's command."""
    entries = json.loads(subprocess.run(["ninja", "-C", build_dir, "-t", "compdb"], check=True,
                                        capture_output=True, text=True).stdout)
    commands = {}
    for e in entries:
        source = os.path.normpath(os.path.join(e["directory"], e["file"]))
        args = shlex.split(e["command"]) if "command" in e else e["arguments"]
        if "-c" not in args:
            continue
        if "/Unity/unity_" in source:
            with open(source) as f:
                members = [os.path.normpath(m) for m in INCLUDE.findall(f.read())]
        elif source.endswith(".cpp"):
            members = [source]
        else:
            continue
        for m in members:
            commands[m] = (e["directory"], args)
    return commands


def syntax_command(args, source):
    """The compile command reduced to a syntax check of `source` alone."""
    out, skip = [], False
    for i, a in enumerate(args):
        if skip:
            skip = False
            continue
        if i == 0 and os.path.basename(a) == "ccache":
            continue
        if a in ("-o", "-c", "-MT", "-MF"):
            skip = True
            continue
        if a in ("-MD", "-MMD"):
            continue
        out.append(a)
    return out + ["-fsyntax-only", source]


def project_files():
    found = []
    for root, _dirs, files in os.walk(SRC):
        found += [os.path.join(root, f) for f in files if f.endswith(SOURCE_SUFFIXES)]
    return found


def include_graph(files):
    """File -> the project files it includes, resolved as the compiler does: next to the file,
    then from src/."""
    graph = {}
    for path in files:
        with open(path, errors="replace") as f:
            names = INCLUDE.findall(f.read())
        targets = []
        for name in names:
            for base in (os.path.dirname(path), SRC):
                candidate = os.path.normpath(os.path.join(base, name))
                if os.path.isfile(candidate):
                    targets.append(candidate)
                    break
        graph[path] = targets
    return graph


def reaches(graph, start, changed):
    """Whether `start` is changed or includes a changed file, at any depth."""
    seen, stack = set(), [start]
    while stack:
        path = stack.pop()
        if path in seen:
            continue
        if path in changed:
            return True
        seen.add(path)
        stack.extend(graph.get(path, ()))
    return False


def changed_files(base_ref):
    """The files that differ from the base (None: no base found), and what the base was."""
    head = git("rev-parse", "HEAD")
    base = None
    for ref in [base_ref] if base_ref else ["origin/main", "main"]:
        if git("rev-parse", "--verify", "--quiet", ref + "^{commit}"):
            base = git("merge-base", "HEAD", ref)
            if base:
                break
    if not base:
        return None, None
    if base == head:  # the main branch itself: its last commit
        base = git("rev-parse", "--verify", "--quiet", "HEAD~1")
        if not base:
            return None, None
    names = (git("diff", "--name-only", base) or "").splitlines()
    names += (git("ls-files", "--others", "--exclude-standard", "src") or "").splitlines()
    return {os.path.normpath(os.path.join(ROOT, n)) for n in names}, base


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("build_dir")
    ap.add_argument("--base", help="the ref to compare with (default: origin/main, else main)")
    ap.add_argument("--all", action="store_true", help="check every file")
    ap.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 2)
    opts = ap.parse_args()

    if not os.path.isfile(os.path.join(opts.build_dir, "build.ninja")):
        sys.exit("check_standalone: %s is not a Ninja build directory" % opts.build_dir)
    commands = compile_commands(opts.build_dir)
    sources = sorted(p for p in commands if p.startswith(SRC + os.sep))
    if opts.all:
        chosen, why = sources, "every file"
    else:
        changed, base = changed_files(opts.base)
        if changed is None:
            chosen, why = sources, "every file (no base to compare with)"
        else:
            graph = include_graph(project_files())
            chosen = [s for s in sources if reaches(graph, s, changed)]
            why = "files changed since %s or including a changed header" % base[:12]
    print("check_standalone: %d of %d files, %s" % (len(chosen), len(sources), why), flush=True)

    def check(source):
        directory, args = commands[source]
        r = subprocess.run(syntax_command(args, source), cwd=directory, capture_output=True, text=True)
        return source, r.returncode, r.stderr

    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, opts.jobs)) as pool:
        for source, rc, err in pool.map(check, chosen):
            if rc != 0:
                failed.append(source)
                sys.stderr.write("%s does not compile on its own:\n%s\n" % (os.path.relpath(source, ROOT), err))
    if failed:
        sys.stderr.write("check_standalone: %d file(s) need their own includes\n" % len(failed))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
