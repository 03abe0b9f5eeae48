"""Crash reports from a Python host: the names, and a process that fails after installing
a CrashDump with a post-mortem function of its own."""
import glob
import os
import subprocess
import sys
import textwrap

import dorvask
from bindingtest import BindingTest

# Runs in a child interpreter: installs the handlers, then fails as an abort does.
CHILD = textwrap.dedent("""
    import os, sys
    import dorvask

    folder = sys.argv[1]

    class PostMortem(dorvask.CSharpCallback):
        def PerformVoidCallback(self):
            with open(os.path.join(folder, "post-mortem"), "w") as f:
                f.write(dorvask.CrashDump.GetLastCrashName())

    dump = dorvask.CrashDump()
    dump.SetPathForSavingCrashDumps(os.path.join(folder, "CrashDumps"))
    dump.SetBuildNumber("1234", "python-host")
    dump.AddPostMortem(dorvask.MakeVoidFunction(PostMortem()))
    print("installed", flush=True)
    os.abort()
""")


class CrashDumpTest(BindingTest):
    def test_names_follow_date_time_build_and_version(self):
        self.assertEqual(
            dorvask.CrashDump.BaseName("/docs/CrashDumps", "1234", "release-7", 2024, 3, 5, 14, 7),
            "/docs/CrashDumps/2024-03-05-(14-07)-1234-release-7")
        message = dorvask.CrashDump.MessageText("/docs/CrashDumps/x")
        self.assertIn("\n\n/docs/CrashDumps/x\n\nPlease send us that file", message)

    def test_copies_share_the_handlers(self):
        first = dorvask.CrashDump()
        second = dorvask.CrashDump(first)
        del first
        second.SetBuildNumber("1", "two")
        del second
        self.assertEqual(dorvask.CrashDump.GetLastCrashName(), "")

    def test_a_failing_host_leaves_a_report_and_a_log_dump_and_runs_its_post_mortem(self):
        run = subprocess.run([sys.executable, "-B", "-c", CHILD, self.folder],
                             capture_output=True, text=True, timeout=120)
        self.assertIn("installed", run.stdout, run.stderr)
        # The post-mortem returned, so the abort ended the process as it would have.
        self.assertNotEqual(run.returncode, 0, run.stdout + run.stderr)
        reports = glob.glob(os.path.join(self.folder, "CrashDumps", "*-1234-python-host.dmp"))
        self.assertEqual(len(reports), 1, os.listdir(self.folder))
        with open(reports[0], errors="replace") as f:
            self.assertIn("SIGABRT", f.read())
        self.assertTrue(os.path.isfile(reports[0][:-len(".dmp")] + ".txt"))
        with open(os.path.join(self.folder, "post-mortem")) as f:
            self.assertEqual(f.read(), reports[0][:-len(".dmp")])


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
