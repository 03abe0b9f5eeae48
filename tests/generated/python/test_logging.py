"""The engine's log as Python sees it: an installed LogSink, the Print forms."""
import sys
import threading

import dorvask
from bindingtest import BindingTest, RecordingSink


class LoggingTest(BindingTest):
    def test_print_reaches_the_sink_as_plain_text(self):
        dorvask.Print(1, "50% of %s done")
        dorvask.PrintFunc("File:%s\n")
        self.assertEqual(self.log.texts, ["W: 50% of %s done\n", "File:%s\n"])

    def test_removing_the_sink_stops_the_calls(self):
        self.assertIsNotNone(dorvask.cvar.LoggingFunc)
        dorvask.InstallLogSink(None)
        self.assertIsNone(dorvask.cvar.LoggingFunc)
        dorvask.Print(2, "dropped")
        self.assertEqual(self.log.texts, [])

    def test_the_sink_lives_while_installed(self):
        sink = RecordingSink()
        dorvask.InstallLogSink(sink)
        del sink  # the module holds it
        dorvask.Print(0, "still here")
        self.assertIn("I: still here\n", dorvask._installed_log_sink.texts)

    def test_a_failing_sink_is_reported_and_the_engine_goes_on(self):
        class Failing(dorvask.LogSink):
            def Write(self, text):
                raise RuntimeError("sink broke")

        reported = []
        previous = sys.unraisablehook
        sys.unraisablehook = lambda info: reported.append(info.exc_value)
        try:
            dorvask.InstallLogSink(Failing())
            dorvask.Print(0, "one")
        finally:
            sys.unraisablehook = previous
        self.assertEqual(len(reported), 1)
        self.assertIn("sink broke", str(reported[0]))

    def test_messages_from_engine_threads(self):
        # Engine threads log while this thread waits inside the engine; each message
        # arrives whole, whichever thread logged it.
        provider = dorvask.OpenEmptyReader((64, 64, 64), 1, dorvask.UINT8)
        project = dorvask.CreateProject(self.folder, "threads", False)
        driver = dorvask.ConversionDriver()
        driver.SetInput(provider)
        driver.SetOutput(project)
        driver.Start()
        self.assertFalse(driver.HasFailed())
        project.Close()
        self.assertIn("I: ", self.log.text())
        self.assertTrue(all(text.endswith("\n") for text in self.log.texts), self.log.texts)

    def test_a_null_argument_list_is_refused(self):
        with self.assertRaisesRegex(ValueError, "Attempt to dereference null va_list"):
            dorvask.PrintFunc("%d", None)


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
