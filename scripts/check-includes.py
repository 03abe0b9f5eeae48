#!/usr/bin/env python3
"""Checks that every file includes only what its module declares.

Every folder under sources/ with a CMakeLists.txt is one module; cmake writes the
declared scopes (module, folder, public, private and test dependencies) to a file
this script reads. A file may include:

  - headers of its own module, of the stand-ins (sources/standins) and of ve_common; a
    stand-in is part of each file that includes it, so what it includes is checked with
    that file's dependencies;
  - headers of the modules in its dependency closure: its public and private
    dependencies, and what those export publicly, transitively (the way cmake
    propagates usage requirements);
  - a module's public header only the public part of that closure;
  - third-party headers of the libraries in the same closure (the table below);
  - tests: their module's closure, their TEST_DEPS' closures and the test support;
  - internal headers (in a detail/ folder or named *Detail.h) of its own module only;
  - tests: helpers in a test folder that mirrors no module (tests/a/b/shared) when
    they are tests of a module under tests/a/b; those helpers are checked as part of
    every test that includes them.

It also refuses cycles among the declared dependencies, so modules cannot include
each other in a circle. Exit status 1 and one line per offence when anything fails.
"""

import argparse
import os
import re
import sys
from collections import defaultdict

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')

# Third-party headers by the cmake target that brings them.
THIRD_PARTY = [
    ("glm/", "ve_glm"),
    ("json/", "PkgConfig::JSONCPP"),
    ("simdjson.h", "simdjson::simdjson"),
    ("pugixml.hpp", "PkgConfig::PUGIXML"),
    ("pugiconfig.hpp", "PkgConfig::PUGIXML"),
    ("lz4", "PkgConfig::LZ4"),
    ("xxhash.h", "PkgConfig::XXHASH"),
    ("Eigen/", "PkgConfig::EIGEN3"),
    ("leveldb/", "ve_leveldb"),
    ("dcmtk/dcmnet/", "ve_dcmnet"),
    ("dcmtk/dcmtls/", "ve_dcmnet"),
    ("dcmtk/", "ve_dcmtk"),
    ("tiffio.h", "PkgConfig::LIBTIFF"),
    ("tiff.h", "PkgConfig::LIBTIFF"),
    ("png.h", "PkgConfig::LIBPNG"),
    ("jpeglib.h", "PkgConfig::LIBJPEG"),
    ("jerror.h", "PkgConfig::LIBJPEG"),
    ("hdf5.h", "PkgConfig::HDF5"),
    ("H5", "PkgConfig::HDF5"),
    ("blosc.h", "PkgConfig::BLOSC"),
    ("zstd.h", "PkgConfig::ZSTD"),
    ("JXRGlue.h", "PkgConfig::LIBJXR"),
    ("openjpeg.h", "PkgConfig::OPENJP2"),
    ("zlib.h", "ZLIB::ZLIB"),
    ("curl/", "PkgConfig::CURL"),
    ("openssl/", "OpenSSL::Crypto"),
    ("assimp/", "PkgConfig::ASSIMP"),
    ("stb_image.h", "PkgConfig::STB"),
    ("ft2build.h", "PkgConfig::FREETYPE"),
    ("freetype/", "PkgConfig::FREETYPE"),
    ("utf8.h", "ve_utfcpp"),
    ("utf8/", "ve_utfcpp"),
    ("Python.h", "Python3::Python"),
    ("itk", "ve_itk"),
    ("boost/regex", "ve_boostregex"),
    ("boost/crc", "ve_boostcrc"),
    ("boost/", "ve_boostgraph"),
    ("numpy/", "Python3::NumPy"),
    ("gtest/", "GTest::gtest"),
    ("gmock/", "GTest::gmock"),
    ("benchmark/", "benchmark::benchmark"),
]

# Allowed to everyone.
COMMON = "ve_common"
STANDINS = "<standins>"
# The file may see the internals of every module.
ANY = "<any>"
HEADER_EXTENSIONS = (".h", ".hpp")
SOURCE_EXTENSIONS = (".h", ".hpp", ".cpp")


def third_party_target(name):
    for prefix, target in THIRD_PARTY:
        if name.startswith(prefix):
            return target
    return None


def is_internal(path):
    parts = path.replace(os.sep, "/").split("/")
    return "detail" in parts[:-1] or parts[-1].endswith("Detail.h")


class Scope:
    def __init__(self, name, kind, folder, public, private, test):
        self.name = name
        # module (sources/ with its tests/ mirror), testsupport, program (a tool with
        # declared dependencies), library (a tool's library, included by bare name),
        # host (a program over libVeltrin), bench (benchmarks), fuzz (fuzz targets)
        self.kind = kind
        self.folder = folder  # relative to the root, forward slashes
        self.public = public
        self.private = private
        self.test = test


def read_scopes(path):
    scopes = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            name, kind, folder, public, private, test = line.split("|")
            split = lambda s: [x for x in s.split(",") if x]
            scopes[name] = Scope(name, kind, folder.strip("/"), split(public), split(private),
                                 split(test))
    return scopes


class Checker:
    def __init__(self, root, scopes):
        self.root = os.path.abspath(root)
        self.scopes = scopes
        self.errors = []
        self.shared_checked = set()
        self.standins_checked = set()
        # Module folders (relative to the root), deepest first, for ownership.
        self.folders = sorted(((s.folder, s.name) for s in scopes.values()),
                              key=lambda x: -len(x[0]))

    def public_closure(self, names):
        """The targets reachable through public edges from `names`, `names` included."""
        seen = set()
        stack = list(names)
        while stack:
            n = stack.pop()
            if n in seen:
                continue
            seen.add(n)
            if n in self.scopes:
                stack.extend(self.scopes[n].public)
        return seen

    def owner(self, relpath):
        """The scope owning a file or folder path relative to the root, or None."""
        relpath = relpath.replace(os.sep, "/")
        if relpath.startswith("sources/standins/"):
            return STANDINS
        for folder, name in self.folders:
            if relpath == folder or relpath.startswith(folder + "/"):
                return name
        return None

    def test_owner(self, relpath):
        """The module whose tests live at a path under tests/, or None."""
        relpath = relpath.replace(os.sep, "/")
        if not relpath.startswith("tests/"):
            return None
        return self.owner("sources/" + relpath[len("tests/"):])

    def resolve(self, including, name, roots):
        """The including file's folder first, then the include roots, as the compiler does.
        Returns a path relative to the root, or None."""
        for base in [os.path.dirname(including)] + roots:
            candidate = os.path.normpath(os.path.join(base, name))
            if os.path.isfile(candidate):
                return os.path.relpath(candidate, self.root)
        # Generated headers live in the build folder under their module's path.
        for folder, _ in self.folders:
            if folder.startswith("sources/") and name.startswith(folder[len("sources/"):] + "/"):
                return folder + "/" + name[len(folder) - len("sources/") + 1:]
        return None

    def check_cycles(self):
        graph = {n: [d for d in s.public + s.private if d in self.scopes]
                 for n, s in self.scopes.items()}
        state = {}

        def visit(n, trail):
            state[n] = 1
            for d in graph[n]:
                if state.get(d) == 1:
                    cycle = trail[trail.index(d):] + [d] if d in trail else [n, d]
                    self.errors.append("dependency cycle: " + " -> ".join(cycle))
                elif d not in state:
                    visit(d, trail + [d])
            state[n] = 2

        for n in sorted(graph):
            if n not in state:
                visit(n, [n])

    def files_of(self, folder, scope_name, owner_of):
        base = os.path.join(self.root, folder)
        for dirpath, dirnames, filenames in os.walk(base):
            dirnames.sort()
            for f in sorted(filenames):
                if not f.endswith(SOURCE_EXTENSIONS):
                    continue
                full = os.path.join(dirpath, f)
                rel = os.path.relpath(full, self.root)
                if owner_of(rel) == scope_name:
                    yield full, rel

    def check_file(self, full, rel, own, allowed, allowed_public, roots, test_owners, via=""):
        """own: the module whose internals the file may see; allowed: targets whose
        headers it may include; allowed_public: the narrower set for a public header
        (None when the file is no public header); test_owners: modules whose test
        headers it may include."""
        with open(full, encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                kind, name = m.groups()
                where = "%s:%d: #include %s%s%s" % (rel, number, kind,
                                                   name, '"' if kind == '"' else ">")
                if via:
                    where += " (included from %s)" % via
                if kind == "<":
                    target = third_party_target(name)
                    if target is None:
                        continue
                    self.check_target(where, target, allowed, allowed_public)
                    continue
                path = self.resolve(full, name, roots)
                if path is None:
                    self.errors.append("%s: not found under any include root" % where)
                    continue
                if path.startswith("tests/"):
                    target = self.owner(path)  # test support
                    if target is None:
                        target = self.test_owner(path)
                        if target in test_owners:
                            continue
                        if target is None and test_owners:
                            self.check_shared_test_header(where, via or rel, path, own, allowed,
                                                          roots, test_owners)
                            continue
                        self.errors.append("%s: test header of %s, which these tests do not depend on"
                                           % (where, target))
                        continue
                else:
                    target = self.owner(path)
                if target is None:
                    self.errors.append("%s: %s belongs to no module" % (where, path))
                    continue
                if target == STANDINS:
                    # A stand-in is compiled as part of each file that includes it: what it
                    # includes counts as that file's own includes.
                    key = (path, frozenset(allowed),
                           None if allowed_public is None else frozenset(allowed_public))
                    if key not in self.standins_checked:
                        self.standins_checked.add(key)
                        self.check_file(os.path.join(self.root, path), path, own, allowed,
                                        allowed_public, roots, test_owners, via or rel)
                    continue
                if target == COMMON:
                    continue
                scope = self.scopes.get(target)
                if (test_owners and scope is not None and scope.kind == "testsupport"
                        and path.endswith(HEADER_EXTENSIONS) and target in allowed):
                    # Test helpers are compiled into the tests that include them.
                    key = (path, own)
                    if key not in self.shared_checked:
                        self.shared_checked.add(key)
                        self.check_file(os.path.join(self.root, path), path, None, allowed, None,
                                        roots, test_owners, via or rel)
                    continue
                if is_internal(path) and own not in (target, ANY):
                    self.errors.append("%s: internal header of %s" % (where, target))
                    continue
                self.check_target(where, target, allowed, allowed_public)

    def check_target(self, where, target, allowed, allowed_public):
        """An include of `target`'s header: among the dependencies, and among the public ones
        when the including header is public (allowed_public not None)."""
        if target not in allowed:
            self.errors.append("%s: %s is not among the dependencies" % (where, target))
        elif allowed_public is not None and target not in allowed_public:
            self.errors.append("%s: a public header may only include what the module "
                               "depends on publicly (%s is private)" % (where, target))

    def check_shared_test_header(self, where, rel, path, own, allowed, roots, test_owners):
        """A test folder that mirrors no module holds helpers shared by the tests of the
        modules beside it (tests/a/b/shared serves the tests under tests/a/b). They are
        part of each test that includes them, so what they include is checked with
        that test's dependencies."""
        layer = os.path.dirname(os.path.dirname(path))
        if not rel.startswith(layer + "/"):
            self.errors.append("%s: shared test helpers of %s, which these tests are not part of"
                               % (where, layer))
            return
        key = (path, own)
        if key in self.shared_checked:
            return
        self.shared_checked.add(key)
        self.check_file(os.path.join(self.root, path), path, None, allowed, None, roots,
                        test_owners, rel)

    def run(self):
        self.check_cycles()
        sources_root = os.path.join(self.root, "sources")
        standins_root = os.path.join(sources_root, "standins")
        tests_root = os.path.join(self.root, "tests")
        # Libraries of tools are included by their bare names from their own folder.
        library_roots = [os.path.join(self.root, x.folder) for x in self.scopes.values()
                         if x.kind == "library"]
        for s in sorted(self.scopes.values(), key=lambda s: s.name):
            if s.kind == "module":
                own_public = self.public_closure([s.name])
                allowed = self.public_closure([s.name] + s.private) | {COMMON}
                for full, rel in self.files_of(s.folder, s.name, self.owner):
                    public_header = rel.endswith(HEADER_EXTENSIONS) and not is_internal(rel)
                    self.check_file(full, rel, s.name, allowed,
                                    own_public | {COMMON} if public_header else None,
                                    [sources_root, standins_root], set())
                # The module's tests: the mirror folder under tests/.
                tfolder = "tests/" + s.folder[len("sources/"):]
                tallowed = allowed | self.public_closure(s.test) | self.public_closure(
                    ["ve_testsupport", "GTest::gtest", "GTest::gmock"])
                towners = {t for t in tallowed if t in self.scopes}
                for full, rel in self.files_of(tfolder, s.name, self.test_owner):
                    self.check_file(full, rel, s.name, tallowed, None,
                                    [sources_root, standins_root, tests_root] + library_roots,
                                    towners)
            elif s.kind in ("testsupport", "program", "library"):
                allowed = self.public_closure([s.name] + s.private) | {COMMON}
                for full, rel in self.files_of(s.folder, s.name, self.owner):
                    if s.kind == "testsupport" and rel.endswith(HEADER_EXTENSIONS):
                        continue  # checked with each test that includes it
                    self.check_file(full, rel, s.name, allowed, None,
                                    [sources_root, standins_root, tests_root] + library_roots,
                                    {s.name})
            elif s.kind == "host":
                # Programs over libVeltrin: any module's public headers.
                modules = [m.name for m in self.scopes.values() if m.kind == "module"]
                allowed = self.public_closure(modules + s.private) | {COMMON}
                for full, rel in self.files_of(s.folder, s.name, self.owner):
                    self.check_file(full, rel, s.name, allowed, None,
                                    [sources_root, standins_root], set())
            elif s.kind in ("bench", "fuzz"):
                # Benchmarks measure and fuzz targets feed public faces and internals
                # alike (they link the modules' archives), with the tests' helpers and
                # the helpers of their own folder.
                modules = [m.name for m in self.scopes.values() if m.kind == "module"]
                support = [m.name for m in self.scopes.values() if m.kind == "testsupport"]
                allowed = self.public_closure(modules + support + s.private) | {COMMON, s.name}
                for full, rel in self.files_of(s.folder, s.name, self.owner):
                    # The test helpers of the modules the scope names (its test list).
                    self.check_file(full, rel, ANY, allowed, None,
                                    [sources_root, standins_root, tests_root], set(s.test))
        return self.errors


def finish(errors, problem, success):
    """Prints the errors and how many of `problem` there are, or `success` when there are
    none; the exit status."""
    for e in errors:
        print(e)
    if errors:
        print("%d %s" % (len(errors), problem))
        return 1
    print(success)
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--root", required=True, help="the source tree")
    parser.add_argument("--scopes", required=True, help="the scopes file cmake writes")
    args = parser.parse_args()
    checker = Checker(args.root, read_scopes(args.scopes))
    return finish(checker.run(), "include(s) outside the declared dependencies",
                  "includes follow the declared dependencies of %d scopes" % len(checker.scopes))


if __name__ == "__main__":
    sys.exit(main())
