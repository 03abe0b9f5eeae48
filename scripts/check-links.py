#!/usr/bin/env python3
"""Checks that every module calls only into the modules it declares.

The include check sees what a file includes; this check sees what the compiled code
calls. For every module it reads the symbols its objects leave undefined and the
module that defines each of them, and fails when that module is outside the
module's dependency closure (its public and private dependencies, transitively, as
a static link follows them):

  - the module's archive: a call of its .cpp files into a module above it, which
    links only because libVeltrin (or a test's extra dependencies) hold both;
  - the module's header probe: one object compiled from all of its headers with
    -fkeep-inline-functions, so that every inline member (virtual ones included) is
    emitted whether or not something calls it. An inline member that calls a
    function of an undeclared module links in a build whose optimiser leaves it out
    and fails in one that inlines or devirtualises it; here it fails always.

cmake writes the units (module, archive, probe objects) to a file this script reads,
beside the include check's scopes. Exit status 1 and one line per offence.
"""

import argparse
import os
import re
import subprocess
import sys
from collections import defaultdict

HERE = os.path.dirname(os.path.abspath(__file__))
COMMON = "ve_common"
# Global definitions as nm prints them; lower-case t/d/b/r are local to their object.
DEFINED = set("TDBRVWCGSiuA")
SECTION = re.compile(r"^RELOCATION RECORDS FOR \[([^\]]+)\]:")


def load_include_check():
    import importlib.util
    spec = importlib.util.spec_from_file_location(
        "check_includes", os.path.join(HERE, "check-includes.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def read_units(path):
    """name -> (archive or "", [probe objects])"""
    units = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line:
                continue
            name, archive, probes = line.split("|")
            units[name] = (archive, [p for p in probes.split(",") if p])
    return units


def symbols(files):
    """(defined, undefined) global symbol names of object files and archives."""
    defined, undefined = set(), set()
    files = [f for f in files if f]
    if not files:
        return defined, undefined
    out = subprocess.run(["nm", "-P", "--no-sort"] + files, check=True, capture_output=True,
                         text=True).stdout
    for line in out.splitlines():
        parts = line.split()
        if len(parts) < 2 or line.endswith(":"):
            continue  # an archive member's heading
        name, kind = parts[0], parts[1]
        if kind == "U":
            undefined.add(name)
        elif kind in DEFINED:
            defined.add(name)
    return defined, undefined - defined


def demangle(names):
    if not names:
        return {}
    out = subprocess.run(["c++filt"], input="\n".join(names), check=True, capture_output=True,
                         text=True).stdout.splitlines()
    return dict(zip(names, out))


def callers(files, wanted):
    """symbol -> the sections (inline functions have one each) that refer to it."""
    found = defaultdict(set)
    out = subprocess.run(["objdump", "-r", "-w"] + files, check=True, capture_output=True,
                         text=True).stdout
    section = None
    for line in out.splitlines():
        m = SECTION.match(line)
        if m:
            section = m.group(1)
            continue
        parts = line.split()
        if section and len(parts) >= 3:
            target = re.split(r"[+-]0x", parts[2])[0]
            if target in wanted:
                found[target].add(section)
    return found


def function_of(section):
    """The function an inline function's own section (.text.<mangled name>) holds."""
    for prefix in (".text.", ".data.rel.ro.", ".data.rel.", ".rodata."):
        if section.startswith(prefix):
            return section[len(prefix):]
    return None


class Checker:
    def __init__(self, scopes, units):
        self.scopes = scopes
        self.units = units
        self.errors = []

    def closure(self, name):
        seen = set()
        stack = [name]
        while stack:
            n = stack.pop()
            if n in seen:
                continue
            seen.add(n)
            if n in self.scopes:
                stack.extend(self.scopes[n].public + self.scopes[n].private)
        return seen | {COMMON}

    def run(self):
        definers = defaultdict(set)
        archive_symbols = {}
        for name, (archive, _) in sorted(self.units.items()):
            defined, undefined = symbols([archive])
            archive_symbols[name] = undefined
            for s in defined:
                definers[s].add(name)
        for name, (archive, probes) in sorted(self.units.items()):
            allowed = self.closure(name)
            for files, undefined, what in (
                    ([archive], archive_symbols[name], "its code"),
                    (probes, symbols(probes)[1], "an inline member of its headers")):
                wrong = {s: sorted(definers[s]) for s in undefined
                         if definers[s] and not definers[s] & allowed}
                if wrong:
                    self.report(name, files, what, wrong)
        return self.errors

    def report(self, name, files, what, wrong):
        found = callers([f for f in files if f], set(wrong))
        names = set(wrong)
        for sections in found.values():
            names |= {function_of(s) for s in sections if function_of(s)}
        plain = demangle(sorted(names))
        for symbol in sorted(wrong):
            via = sorted({plain.get(function_of(s), function_of(s)) for s in found.get(symbol, ())
                          if function_of(s)})
            self.errors.append("%s: %s%s calls %s, defined in %s, which %s does not depend on"
                               % (name, what, " (%s)" % ", ".join(via) if via else "",
                                  plain[symbol], ", ".join(wrong[symbol]), name))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--scopes", required=True, help="the scopes file cmake writes")
    parser.add_argument("--units", required=True, help="the units file cmake writes")
    args = parser.parse_args()
    include_check = load_include_check()
    checker = Checker(include_check.read_scopes(args.scopes), read_units(args.units))
    return include_check.finish(checker.run(), "call(s) outside the declared dependencies",
                                "calls follow the declared dependencies of %d modules"
                                % len(checker.units))


if __name__ == "__main__":
    sys.exit(main())
