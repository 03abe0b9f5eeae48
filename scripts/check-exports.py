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
such as the functions of a third-party archive linked into the library.

No exported function or member carries a type of JsonCpp, pugixml or tinygltf (Json::,
pugi::, tinygltf::) in its signature: hosts cannot pass those, and the face would depend
on those libraries' headers. Such members of a marked class are marked VE_INTERNAL (kept
inside the library; tests reach them through the modules' archives), such functions are
not marked VE_API. The headers are read for every declaration of a marked class or
function (return types too), the library's symbols for what the headers hide (a strong
symbol whose parameters name one of those types).

Exit status 1 and one line per leaked symbol or foreign signature.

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
# The libraries whose types stay off the face.
FOREIGN = re.compile(r"\b(?:tinygltf|Json|pugi)::")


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


def code_only(text):
    """The text with comments, literals and preprocessor lines blanked, lines kept."""
    def blank(match):
        return re.sub(r"[^\n]", " ", match.group(0))
    text = re.sub(r"/\*.*?\*/|//[^\n]*", blank, text, flags=re.S)
    text = re.sub(r'"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', blank, text)
    return re.sub(r"^[ \t]*#[^\n]*", blank, text, flags=re.M)


def has_parameters(declaration):
    """Whether a declaration declares a function: a "(" outside template arguments."""
    return before_parameters(declaration) != declaration


def foreign_declarations(text):
    """(line, declaration) of every function declared on the face (a VE_API function, a
    member of a VE_API class or of a class nested in one) that carries a type of the
    libraries kept off the face and is not marked VE_INTERNAL."""
    code = code_only(text)
    found = []
    exported = []  # per open brace: True/False for a class body, None otherwise
    start = 0

    def check(end, in_class):
        declaration = code[start:end]
        flat = re.sub(r"^((public|protected|private)\s*:\s*)+", "", " ".join(declaration.split()))
        if not flat or not FOREIGN.search(flat) or "VE_INTERNAL" in flat:
            return
        if re.match(r"(friend|using|typedef)\b", flat):
            return
        if not has_parameters(flat):
            return
        if in_class or re.search(r"\bVE_API\b", flat):
            # The line of its first word after any access specifier.
            lead = re.match(r"\s*(?:(?:public|protected|private)\s*:\s*)*", declaration).end()
            found.append((code.count("\n", 0, start + lead) + 1, flat))

    i = 0
    while i < len(code):
        c = code[i]
        in_class = bool(exported) and exported[-1] is True
        if c == "{":
            head = " ".join(code[start:i].split())
            if has_parameters(head) and not re.search(r"\b(namespace|enum)\b", head):
                # A function's body: its declaration is the head; the body is skipped.
                check(i, in_class)
                depth = 0
                while i < len(code):
                    depth += {"{": 1, "}": -1}.get(code[i], 0)
                    if depth == 0:
                        break
                    i += 1
            elif re.search(r"\b(class|struct|union)\b", head) and not re.search(r"\benum\b", head):
                exported.append(in_class or bool(re.search(r"\bVE_API\b", head)))
            else:
                exported.append(None)
            start = i + 1
        elif c == "}":
            if exported:
                exported.pop()
            start = i + 1
        elif c == ";":
            check(i, in_class)
            start = i + 1
        i += 1
    return found


def foreign_signatures(sources):
    """"<file>:<line>: <declaration>" of every foreign declaration of the headers."""
    lines = []
    for folder, _, files in sorted(os.walk(sources)):
        for file in sorted(files):
            if not file.endswith((".h", ".hpp")):
                continue
            path = os.path.join(folder, file)
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for line, declaration in foreign_declarations(text):
                lines.append(f"{os.path.relpath(path, sources)}:{line}: {declaration}")
    return lines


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
    if FOREIGN.search(demangled[len(entity(demangled)):]):
        return "its parameters carry a type kept off the face (mark it VE_INTERNAL)"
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
    foreign = foreign_signatures(args.sources)
    for line in sorted(leaks):
        print(line)
    for line in foreign:
        print(f"{line}: a type kept off the face in an exported signature (VE_INTERNAL)")
    print(f"{len(symbols)} exported symbols, {len(names)} names marked VE_API, "
          f"{len(leaks)} leaked, {len(foreign)} exported signatures with foreign types")
    return 1 if leaks or foreign else 0


if __name__ == "__main__":
    sys.exit(main())
