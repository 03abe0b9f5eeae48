"""The link check refuses calls into modules outside the declared dependencies."""
import importlib.util
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "check-links.py")
spec = importlib.util.spec_from_file_location("check_links", SCRIPT)
check_links = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_links)

# low <- mid (private) <- top: only top may call everything.
SCOPES = """ve_common|module|sources/common|||
low|module|sources/low|||
mid|module|sources/mid||low|
top|module|sources/top|mid||
"""

CLEAN = {
    "low/Low.h": "#include <cstring>\nint Low(const char* s);\n"
                 "inline int LowTwice(const char* s) { return 2 * Low(s); }\n",
    "low/Low.cpp": '#include "low/Low.h"\nint Low(const char* s) { return (int)std::strlen(s); }\n',
    "mid/Mid.h": "struct Mid { virtual ~Mid(); virtual int Size(); };\n",
    "mid/Mid.cpp": '#include "mid/Mid.h"\n#include "low/Low.h"\n'
                   'Mid::~Mid() = default;\nint Mid::Size() { return LowTwice("mid"); }\n',
    "top/Top.h": '#include "mid/Mid.h"\nint Top();\n',
    "top/Top.cpp": '#include "top/Top.h"\n#include "low/Low.h"\n'
                   'int Top() { return Mid().Size() + Low("top"); }\n',
}


class LinkCheckTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name

    def tearDown(self):
        self.dir.cleanup()

    def build(self, changed):
        """Compiles each module's .cpp files into its archive and its headers into its
        probe, as the build does, and returns the check's errors."""
        root = tempfile.mkdtemp(dir=self.root)
        for rel, text in dict(CLEAN, **changed).items():
            path = os.path.join(root, "sources", rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        units = []
        for module in ("low", "mid", "top"):
            folder = os.path.join(root, "sources", module)
            out = os.path.join(root, "build", module)
            os.makedirs(out, exist_ok=True)
            compile_ = ["g++", "-std=c++20", "-c", "-I", os.path.join(root, "sources")]
            objects = []
            for name in sorted(os.listdir(folder)):
                if name.endswith(".cpp"):
                    obj = os.path.join(out, name + ".o")
                    subprocess.run(compile_ + ["-O2", os.path.join(folder, name), "-o", obj],
                                   check=True)
                    objects.append(obj)
            archive = os.path.join(out, "lib%s.a" % module)
            subprocess.run(["ar", "qc", archive] + objects, check=True)
            probe_source = os.path.join(out, "probe.cpp")
            with open(probe_source, "w", encoding="utf-8") as f:
                f.writelines('#include "%s/%s"\n' % (module, name)
                             for name in sorted(os.listdir(folder)) if name.endswith(".h"))
            probe = os.path.join(out, "probe.o")
            subprocess.run(compile_ + ["-O0", "-fkeep-inline-functions", probe_source, "-o",
                                       probe], check=True)
            units.append("%s|%s|%s\n" % (module, archive, probe))
        with open(os.path.join(root, "scopes.txt"), "w", encoding="utf-8") as f:
            f.write(SCOPES)
        with open(os.path.join(root, "units.txt"), "w", encoding="utf-8") as f:
            f.writelines(units)
        scopes = check_links.load_include_check().read_scopes(
            os.path.join(root, "scopes.txt"))
        return check_links.Checker(
            scopes, check_links.read_units(os.path.join(root, "units.txt"))).run()

    def test_calls_along_the_dependencies_pass(self):
        # top calls low through mid's private dependency (a static link follows it),
        # and low calls the system's library.
        self.assertEqual(self.build({}), [])

    def test_calls_up_fail(self):
        up = "int Top();\n"
        cases = [
            ("a .cpp file calling a module above",
             {"low/Low.cpp": up + 'int Low(const char*) { return Top(); }\n'},
             "low: its code calls Top(), defined in top, which low does not depend on"),
            ("an inline function of a header that nothing calls",
             {"low/Low.h": CLEAN["low/Low.h"] + up + "inline int LowUp() { return Top(); }\n"},
             "low: an inline member of its headers (LowUp()) calls Top(), defined in top"),
            # What an optimised build devirtualises and inlines, and then fails to link.
            ("an inline virtual member",
             {"mid/Mid.h": up + "struct Mid { virtual ~Mid(); virtual int Size();"
                                " virtual int Up() { return Top(); } };\n"},
             "mid: an inline member of its headers (Mid::Up()) calls Top(), defined in top"),
        ]
        for what, changed, expected in cases:
            with self.subTest(what):
                errors = self.build(changed)
                self.assertTrue(any(e.startswith(expected) for e in errors), errors)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:])
