#!/usr/bin/env python3
"""Checks that libVeltrin.so exports nothing but the engine's faces and the hosts' entry
points.

Every symbol the library exports (its dynamic symbol table) must be one of:

  - a host entry point: the flat C functions of the C# layer (CSharp_*), SWIG's
    registration hooks (SWIGRegister*) and the LabVIEW facade (LabViewFacade_*);
  - engine API: a symbol of a class, function or variable the sources mark VE_API, by
    its name before the parameter list: members, static data, the typeinfo, typeinfo
    name, vtable, VTT and thunks of such a class, static locals and lambdas of such a
    function, and templates instantiated over such a type (std::vector<Raster>, ...);
  - a weak (vague-linkage) definition: template instantiations, inline functions,
    typeinfo and vtables that every object using them emits from the same headers and
    that the dynamic linker merges by design; only those whose headers mark them
    visible reach the table (the C++ runtime's, Boost's exceptions, ITK's classes);
  - what the linker and the address sanitizer add: the section markers (_edata, _end,
    __bss_start, _init, _fini) and the sanitizer's indicator __odr_asan.<symbol> of an
    exported variable that is itself allowed.

Everything else is a leak: a strong definition of code that is not the engine's face,
such as the functions of a third-party archive linked into the library. Exit status 1
and one line per leaked symbol.

Usage: check-exports.py --library <libVeltrin.so> --sources <sources folder>
"""
import argparse
import os
import re
import subprocess
import sys

HOST_ENTRY = re.compile(r"^(CSharp_|SWIGRegister|LabViewFacade_)")
LINKER_MARKERS = {"_edata", "_end", "__bss_start", "_init", "_fini"}
ODR_INDICATOR = "__odr_asan."
WEAK_KINDS = set("WVuw")
# What the demangler puts in front of the entity a symbol belongs to.
PREFIXES = re.compile(
    r"^(typeinfo for |typeinfo name for |vtable for |VTT for |construction vtable for |"
    r"non-virtual thunk to |virtual thunk to |covariant return thunk to |"
    r"guard variable for |TLS init function for |TLS wrapper function for |"
    r"reference temporary #\d+ for )+")
MARKED_TYPE = re.compile(r"\b(?:class|struct|union)\s+VE_API\s+(\w+)")
MARKED_DECLARATION = re.compile(r"\bVE_API\b([^;{=]*)")
IDENTIFIER = re.compile(r"[A-Za-z_]\w*")


def api_names(sources):
    """The names of every class, function and variable the headers mark VE_API."""
    names = set()
    for folder, _, files in os.walk(sources):
        for file in files:
            if not file.endswith((".h", ".hpp")):
                continue
            with open(os.path.join(folder, file), encoding="utf-8", errors="replace") as f:
                text = f.read()
            names.update(MARKED_TYPE.findall(text))
            for declaration in MARKED_DECLARATION.findall(text):
                if re.match(r"\s*$", declaration) or re.search(
                        r"\b(class|struct|union)\b", declaration):
                    continue
                pointer = re.search(r"\(\s*\*\s*(\w+)\s*\)", declaration)
                if pointer:
                    names.add(pointer.group(1))
                    continue
                found = IDENTIFIER.findall(before_parameters(declaration))
                if found:
                    names.add(found[-1])
    names.discard("VE_API")
    return names


def before_parameters(text):
    """The text up to its parameter list: the first "(" outside template arguments."""
    depth = 0
    for i, c in enumerate(text):
        if c == "<":
            depth += 1
        elif c == ">":
            depth -= 1
        elif c == "(" and depth == 0 and i > 0:
            return text[:i]
    return text


def entity(demangled):
    """The name a demangled symbol belongs to, without what the demangler put in front
    and without its parameter list (template arguments kept)."""
    text = PREFIXES.sub("", demangled)
    if "-in-" in text and demangled.startswith("construction vtable for "):
        text = text.split("-in-")[0]
    return before_parameters(text)


def leak_reason(name, kind, demangled, names):
    """None when the symbol may be exported, else why it may not."""
    if HOST_ENTRY.match(name) or name in LINKER_MARKERS:
        return None
    if name.startswith(ODR_INDICATOR):
        rest = name[len(ODR_INDICATOR):]
        return leak_reason(rest, "D", demangle([rest])[0], names)
    if kind in WEAK_KINDS:
        return None
    if names.intersection(IDENTIFIER.findall(entity(demangled))):
        return None
    return "neither engine API nor a host entry point"


def demangle(names):
    if not names:
        return []
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True,
                         check=True).stdout
    return out.split("\n")[:len(names)]


def exported(library):
    """(name, nm kind) of every symbol the library defines in its dynamic table."""
    out = subprocess.run(["nm", "-D", "--defined-only", library], capture_output=True,
                         text=True, check=True).stdout
    symbols = []
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 2:
            symbols.append((parts[-1], parts[-2]))
    return symbols


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--library", required=True)
    parser.add_argument("--sources", required=True)
    args = parser.parse_args()
    names = api_names(args.sources)
    symbols = exported(args.library)
    leaks = []
    for (name, kind), demangled in zip(symbols, demangle([n for n, _ in symbols])):
        reason = leak_reason(name, kind, demangled, names)
        if reason:
            leaks.append(f"{kind} {demangled}: {reason}")
    for line in sorted(leaks):
        print(line)
    print(f"{len(symbols)} exported symbols, {len(names)} names marked VE_API, "
          f"{len(leaks)} leaked")
    return 1 if leaks else 0


if __name__ == "__main__":
    sys.exit(main())
