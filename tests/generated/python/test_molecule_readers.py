"""Structure readers used from a script before any engine starts: the residue dictionary
comes from the resource archive where the engine would find it, and without it the reader
says that bonds inside residues are left out. Each reading runs in a fresh interpreter,
since the dictionary, once found, is kept for the process."""
import gzip
import os
import subprocess
import sys
import unittest

from bindingtest import BindingTest, find_archive

STRUCTURES = "/usr/share/doc/python-biopython-doc/Tests/PDB"
READ = """
import sys
import dorvask


class Sink(dorvask.LogSink):
    def Write(self, text):
        sys.stdout.write(text)


sink = Sink()
dorvask.InstallLogSink(sink)
molecule = dorvask.PDBParser().Parse(sys.argv[1])
atoms = sum(len(chain.atoms) for chain in molecule.chains)
bonds = sum(len(residue.bonds) for chain in molecule.chains for residue in chain.residues)
print("read %d %d" % (atoms, bonds))
dorvask.InstallLogSink(None)
"""


@unittest.skipUnless(os.path.isdir(STRUCTURES), "biopython's structures missing")
class ReaderWithoutEngineTest(BindingTest):
    def setUp(self):
        super().setUp()
        self.structure = os.path.join(self.folder, "1A8O.pdb")
        with gzip.open(os.path.join(STRUCTURES, "1A8O.pdb.gz")) as source, \
                open(self.structure, "wb") as out:
            out.write(source.read())

    def read_in(self, folder):
        done = subprocess.run([sys.executable, "-B", "-c", READ, self.structure], cwd=folder,
                              capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        counts = [line.split()[1:] for line in done.stdout.splitlines()
                  if line.startswith("read ")]
        self.assertEqual(len(counts), 1, done.stdout + done.stderr)
        return int(counts[0][0]), int(counts[0][1]), done.stdout + done.stderr

    def test_the_dictionary_comes_from_the_archive_beside_the_script(self):
        archive = find_archive()
        self.assertIsNotNone(archive, "the build's data.qe")
        work = os.path.join(self.folder, "work")
        os.makedirs(work)
        os.symlink(archive, os.path.join(work, "data.qe"))
        atoms, bonds, _ = self.read_in(work)
        self.assertEqual(atoms, 644)
        self.assertEqual(bonds, 496)

    def test_without_the_dictionary_the_reader_says_what_is_left_out(self):
        bare = os.path.join(self.folder, "bare")
        os.makedirs(bare)
        atoms, bonds, output = self.read_in(bare)
        self.assertEqual(atoms, 644)
        self.assertEqual(bonds, 0)
        self.assertIn("bonds inside residues are left out", output)


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
