"""Molecular structures from a host: the downloader against a loopback HTTP server (the
PDB file missing, the mmCIF file served; a stalled transfer cancelled from another
thread), the PDB text reader against gemmi on Debian's biopython structures, and a
project's PDB manager."""
import gzip
import http.server
import os
import threading
import unittest

import dorvask
from bindingtest import EngineTest

try:
    import gemmi
except ImportError:  # pragma: no cover
    gemmi = None

STRUCTURES = "/usr/share/doc/python-biopython-doc/Tests/PDB"
CIF = (b"data_1A8O\nloop_\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.label_atom_id\n"
       b"_atom_site.label_asym_id\n_atom_site.auth_comp_id\n_atom_site.auth_seq_id\n"
       b"_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n"
       b"1 N N A MSE 151 19.594 32.367 28.012\n2 C CA A MSE 151 20.255 33.101 26.891\n")


class StructureServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self):
        super().__init__(("127.0.0.1", 0), StructureHandler)
        self.stalled = threading.Event()
        self.release = threading.Event()
        self.paths = []


class StructureHandler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.server.paths.append(self.path)
        if self.path.endswith("/1a8o.cif"):
            self.send_response(200)
            self.send_header("Content-Length", str(len(CIF)))
            self.end_headers()
            self.wfile.write(CIF)
        elif self.path.endswith("/stall.pdb"):
            self.server.stalled.set()
            self.server.release.wait(20)
        else:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()

    def log_message(self, *args):
        pass


class MolecularDownloaderTest(EngineTest):
    def setUp(self):
        super().setUp()
        self.server = StructureServer()
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        dorvask.MolecularDownloader.SetBaseUrl(
            "http://127.0.0.1:%d/download/" % self.server.server_address[1])
        self.service = dorvask.Service()
        self.service.Init(1, dorvask.ConnectionSettings(2, 5))

    def tearDown(self):
        self.server.release.set()
        self.server.shutdown()
        self.server.server_close()
        dorvask.MolecularDownloader.SetBaseUrl("https://files.rcsb.org/download/")
        super().tearDown()

    def test_missing_pdb_file_falls_back_to_mmcif(self):
        downloader = dorvask.MolecularDownloader(self.service)
        self.assertTrue(downloader.DownloadPDB("1a8o"))
        self.assertEqual(downloader.GetState(), dorvask.MolecularDownloader.Cached)
        self.assertEqual(self.server.paths, ["/download/1a8o.pdb", "/download/1a8o.cif"])
        cache = os.path.join(self.folder, ".local", "share", "Veltrin", "1A8O.bin")
        self.assertTrue(os.path.isfile(cache))
        self.assertFalse(downloader.DownloadPDB("../1a8o"))
        self.assertIn("letters, digits and underscores", self.log.text())

    def test_cancel_from_another_thread_ends_the_download(self):
        downloader = dorvask.MolecularDownloader(self.service)

        def cancel():
            if self.server.stalled.wait(10):
                downloader.Cancel()

        canceller = threading.Thread(target=cancel)
        canceller.start()
        self.assertFalse(downloader.DownloadPDB("stall"))
        canceller.join()
        self.assertEqual(downloader.GetState(), dorvask.MolecularDownloader.Failed)


@unittest.skipUnless(gemmi and os.path.isdir(STRUCTURES), "gemmi or biopython's structures missing")
class PDBTextTest(EngineTest):
    def test_pdb_files_read_as_gemmi_reads_them(self):
        for name in ("1A8O.pdb.gz", "2XHE.pdb.gz", "1LCD.pdb.gz"):
            with self.subTest(name):
                path = os.path.join(self.folder, name[:-3])
                with gzip.open(os.path.join(STRUCTURES, name)) as source, open(path, "wb") as out:
                    out.write(source.read())
                parser = dorvask.PDBParser()
                molecule = parser.Parse(path)
                self.assertIsNotNone(molecule)
                model = gemmi.read_structure(path)[0]
                expected = [atom for chain in model for residue in chain for atom in residue]
                self.assertEqual(sum(len(chain.atoms) for chain in molecule.chains), len(expected))
                first = molecule.chains[0].atoms[0]
                self.assertEqual(first.serial, expected[0].serial)
                self.assertAlmostEqual(first.x, expected[0].pos.x, places=3)
                self.assertEqual(first.GetName().strip(), expected[0].name)
                self.assertEqual(parser.GetPercentage(), 100)

    def test_manager_of_a_store_without_structures(self):
        manager = dorvask.PDBManager(None)
        manager.InjectDB(dorvask.DBAccessor())
        self.assertFalse(manager.HasPDBs())
        atom = dorvask.PDBAtom()
        atom.serial = 12
        self.assertEqual(dorvask.PDBManager.DescribeAtom(atom),
                         "Atom:     \nSerial: 12\nResidue:     \nSequence: 0\nChain:   ")


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
