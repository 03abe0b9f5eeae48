"""The world state as hosts reach it: a reset state's record, read back in this process
and in another one, and damaged records refused with the state kept."""
import os
import struct
import subprocess
import sys

import dorvask
from bindingtest import BindingTest

# Base fields of a record: 8 + 2 * 64 + 160 + 3 * 2048 + 15 * 4 + 24 + 4 + 24 + 4 bytes.
BASE = 8 + 128 + 160 + 3 * 2048 + 60 + 24 + 4 + 24 + 4


class WorldStateTest(BindingTest):
    def record(self):
        state = dorvask.WorldState()
        state.Reset()
        self.assertFalse(state.m_changed)
        return state.WriteRecord()

    def test_reset_state_record(self):
        record = self.record()
        self.assertIsInstance(record, bytes)
        # The version sits at the end of the base fields; the sections follow the versioned
        # fields with their count and the default offsets.
        self.assertEqual(struct.unpack_from("<i", record, BASE - 4)[0], 31)
        sections = record.find(struct.pack("<QQQQ", 31, 0, 4, 8))
        self.assertGreater(sections, BASE)
        stream = struct.unpack_from("<Q", record, sections + 8 + 31 * 8)[0]
        self.assertEqual(stream, 2516)
        self.assertEqual(len(record), sections + 8 + 31 * 8 + 8 + 2516 + 4 + 8)

    def test_damaged_records_are_refused(self):
        record = self.record()
        state = dorvask.WorldState()
        state.Reset()
        self.assertTrue(state.ReadRecord(record))
        for damaged in (b"", record[:100], record[:-1]):
            self.assertFalse(state.ReadRecord(damaged))
        self.assertEqual(state.WriteRecord(), record)

    def test_record_read_by_another_process(self):
        path = os.path.join(self.folder, "state.rec")
        with open(path, "wb") as f:
            f.write(self.record())
        child = ("import dorvask, sys\n"
                 "s = dorvask.WorldState()\n"
                 "ok = s.ReadRecord(open(sys.argv[1], 'rb').read())\n"
                 "sys.stdout.write('%d %d' % (ok, len(s.WriteRecord())))\n")
        out = subprocess.run([sys.executable, "-c", child, path], capture_output=True, text=True,
                             timeout=60, check=True).stdout
        self.assertEqual(out, "1 %d" % len(self.record()))


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
