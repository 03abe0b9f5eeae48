"""The include check refuses what the declared dependencies do not allow."""
import importlib.util
import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "check-includes.py")
spec = importlib.util.spec_from_file_location("check_includes", SCRIPT)
check_includes = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_includes)

# name|kind|folder|public|private|test: low <- mid (private) <- top (public), a
# tool over top, and the shared vocabulary.
SCOPES = """ve_common|module|sources/common|||
low|module|sources/low|ve_glm|PkgConfig::LZ4|
mid|module|sources/mid||low|
top|module|sources/top|mid||low
tool|program|tools/tool||top|
"""


class IncludeCheckTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name
        self.write("sources/common/VeApi.h", "")
        self.write("sources/standins/later/Later.h", "")
        self.write("sources/low/Low.h", "#include <glm/vec3.hpp>\n")
        self.write("sources/low/detail/LowDetail.h", "")
        self.write("sources/low/Low.cpp",
                   '#include "low/Low.h"\n#include "low/detail/LowDetail.h"\n#include <lz4.h>\n')
        self.write("sources/mid/Mid.h", '#include "common/VeApi.h"\n')
        self.write("sources/mid/Mid.cpp", '#include "mid/Mid.h"\n#include "low/Low.h"\n')
        self.write("sources/top/Top.h", '#include "mid/Mid.h"\n#include "later/Later.h"\n')
        self.write("sources/top/Top.cpp", '#include "top/Top.h"\n')
        self.write("tests/low/LowTest.cpp", '#include "low/detail/LowDetail.h"\n'
                                            '#include "LowTestUtil.h"\n#include <gtest/gtest.h>\n')
        self.write("tests/low/LowTestUtil.h", "")
        self.write("tests/top/TopTest.cpp", '#include "top/Top.h"\n#include "low/Low.h"\n'
                                            '#include "low/LowTestUtil.h"\n')
        self.write("tools/tool/main.cpp", '#include "top/Top.h"\n#include "mid/Mid.h"\n')
        self.write("scopes.txt", SCOPES)

    def tearDown(self):
        self.dir.cleanup()

    def write(self, rel, text):
        path = os.path.join(self.root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)

    def errors(self, scopes=None):
        if scopes is not None:
            self.write("scopes.txt", scopes)
        table = check_includes.read_scopes(os.path.join(self.root, "scopes.txt"))
        return check_includes.Checker(self.root, table).run()

    def test_a_tree_that_keeps_its_declarations_passes(self):
        self.assertEqual(self.errors(), [])

    def test_offences_are_reported_with_their_file_and_line(self):
        cases = [
            # A private dependency is not passed on.
            ("sources/top/Top.cpp", '#include "low/Low.h"\n', "low is not among"),
            # A public header sees the public closure only.
            ("sources/mid/Mid.h", '#include "low/Low.h"\n', "public header may only"),
            # Third-party headers follow their library's declaration.
            ("sources/mid/Mid.cpp", "#include <lz4.h>\n", "PkgConfig::LZ4 is not among"),
            ("sources/low/Low.h", "#include <lz4.h>\n", "(PkgConfig::LZ4 is private)"),
            # Internals are the module's own.
            ("sources/mid/Mid.cpp", '#include "low/detail/LowDetail.h"\n', "internal header"),
            # Upward, and headers that exist nowhere.
            ("sources/low/Low.cpp", '#include "top/Top.h"\n', "top is not among"),
            ("sources/low/Low.cpp", '#include "nowhere/Gone.h"\n', "not found"),
            # Tests see their module's closure and its TEST_DEPS, not more.
            ("tests/low/LowTest.cpp", '#include "mid/Mid.h"\n', "mid is not among"),
            ("tests/low/LowTest.cpp", '#include "top/Top.h"\n', "top is not among"),
        ]
        for path, text, expected in cases:
            with self.subTest(path=path, text=text):
                self.tearDown()
                self.setUp()
                with open(os.path.join(self.root, path), "a", encoding="utf-8") as f:
                    f.write(text)
                errors = self.errors()
                self.assertEqual(len(errors), 1, errors)
                self.assertIn(path + ":", errors[0])
                self.assertIn(expected, errors[0])

    def test_a_test_may_not_use_the_test_helpers_of_a_module_outside_its_closure(self):
        self.write("tests/mid/MidTest.cpp", '#include "top/TopUtil.h"\n')
        self.write("tests/top/TopUtil.h", "")
        errors = self.errors()
        self.assertEqual(len(errors), 1, errors)
        self.assertIn("test header of top", errors[0])

    def test_shared_test_helpers_serve_the_tests_beside_them_with_those_tests_dependencies(self):
        self.write("tests/shared/Helper.h", '#include "low/Low.h"\n')
        self.write("tests/mid/MidTest.cpp", '#include "shared/Helper.h"\n')
        self.assertEqual(self.errors(), [])
        # Through the helper, a test reaches nothing its module does not.
        self.write("tests/shared/Helper.h", '#include "top/Top.h"\n')
        errors = self.errors()
        self.assertEqual(len(errors), 1, errors)
        self.assertIn("tests/shared/Helper.h:1:", errors[0])
        # Only the tests beside the shared folder may use it.
        self.write("tests/shared/Helper.h", "")
        self.write("tests/group/shared/Helper.h", "")
        self.write("tests/mid/MidTest.cpp", '#include "group/shared/Helper.h"\n')
        errors = self.errors()
        self.assertEqual(len(errors), 1, errors)
        self.assertIn("shared test helpers of tests/group", errors[0])

    def test_a_stand_in_includes_only_what_each_file_that_includes_it_may(self):
        self.write("sources/standins/later/Later.h", '#include "mid/Mid.h"\n')
        self.assertEqual(self.errors(), [])
        # Top's public header reaches low through the stand-in, which top does not declare.
        self.write("sources/standins/later/Later.h", '#include "low/Low.h"\n')
        errors = self.errors()
        self.assertEqual(len(errors), 1, errors)
        self.assertIn("sources/standins/later/Later.h:1:", errors[0])
        self.assertIn("(included from sources/top/Top.h)", errors[0])
        self.assertIn("low is not among", errors[0])

    def test_cycles_among_declared_dependencies_are_refused(self):
        errors = self.errors(SCOPES.replace("low|module|sources/low|ve_glm|", "low|module|sources/low|ve_glm,top|"))
        self.assertTrue(any(e.startswith("dependency cycle: ") for e in errors), errors)


if __name__ == "__main__":
    unittest.main()
