"""The data libraries as hosts reach them through _dorvask, in a home folder of their own:
the volume library's file read back by Python's json (older files taken over, hashes,
folders, renames with the project's files), record files held to Python's struct, shader
presets moved between projects and read back from the stores by plyvel, and Core started
over damaged library files."""
import json
import os
import struct
import unittest

import numpy
import plyvel

import dorvask
from bindingtest import BindingTest

BLOCK = 8


def records(items, reserved):
    """A script record file as the format has it: count, then name, path (and reserved)."""
    out = struct.pack("<i", len(items))
    for name, path in items:
        for text in (name, path) + (("",) if reserved else ()):
            data = text.encode()
            out += struct.pack("<i", len(data)) + data
    return out


def packed_string(text):
    data = text.encode()
    return struct.pack("<i", len(data)) + data


class LibraryTest(BindingTest):
    """HOME points at the test's folder; the program-data root lies below it."""

    def setUp(self):
        super().setUp()
        names = ("HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME")
        self.saved = {name: os.environ.get(name) for name in names}
        os.environ["HOME"] = self.folder
        for name in names[1:]:
            os.environ.pop(name, None)
        self.root = os.path.join(self.folder, ".local", "share", "Veltrin")
        os.makedirs(self.root)

    def tearDown(self):
        for name, value in self.saved.items():
            if value is None:
                os.environ.pop(name, None)
            else:
                os.environ[name] = value
        super().tearDown()

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def write(self, relative, data):
        target = self.path(relative)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as f:
            f.write(data.encode() if isinstance(data, str) else data)

    def read(self, relative):
        with open(self.path(relative), "rb") as f:
            return f.read()

    def saved_library(self):
        return json.loads(self.read("VeltrinProjectsLibrary.json"))

    def make_project(self, name, experiments=(), folder=None):
        """A converted one-block project; its store holds the experiments given. Open."""
        project = dorvask.CreateProject(folder or self.folder, name, False)
        self.assertEqual(project.GetStatus(), dorvask.PS_CREATED)
        project.Init(dorvask.UINT8, dorvask.SingleChannel, dorvask.ivec3(BLOCK, BLOCK, BLOCK), 1, 0)
        block = numpy.zeros((BLOCK, BLOCK, BLOCK), dtype=numpy.uint8)
        self.assertTrue(project.AddBlock(dorvask.GetRasterFromNumpyArray(block), 0, 0,
                                         dorvask.MemoryReservation(), False))
        project.FinilizeConversion()
        store = project.GetDBAccessor()
        for experiment in experiments:
            self.assertTrue(store.SetStringValue("::dirs::" + experiment, experiment))
        return project

    def closed_project(self, name, experiments=()):
        project = self.make_project(name, experiments)
        path = project.GetPathToVegFile()
        project.Close()
        return path


class VolumeLibraryTest(LibraryTest):
    def entry(self, name, folder="", mandatory=False):
        entry = dorvask.LibraryEntry()
        entry.name = name
        entry.path = "/data/%s.veg" % name
        entry.displayPath = folder
        entry.mandatory = mandatory
        return entry

    def names(self, library):
        return [entry.name for entry in library.GetLibraryEntries()]

    def test_older_files_are_taken_over_and_left_as_they_were(self):
        oldest = json.dumps({"Mouse": {"name": "Mouse", "path": "/p/Mouse.veg",
                                       "displayPath": "Library\\Brains"}}).encode()
        self.write("ProjectLibrary.json", oldest)
        library = dorvask.VolumeLibrary()
        library.ReloadLibrary()
        self.assertEqual(library.GetEntry("Mouse").displayPath, "Brains")
        saved = self.saved_library()
        self.assertEqual(saved["Version"], "1.2")
        self.assertEqual(saved["Projects"]["Mouse"]["displayPath"], "Brains")
        self.assertEqual(self.read("ProjectLibrary.json"), oldest)
        self.assertIsInstance(library.GetLibraryEntries(), dorvask.VolumeLibraryList)

        for version, folders in (("1.1", ["A", "B"]), ("1.0", ["Library", "Library\\A", "B"])):
            os.remove(self.path("VeltrinProjectsLibrary.json"))
            if os.path.exists(self.path("ProjectLibrary.json")):
                os.remove(self.path("ProjectLibrary.json"))
            self.write("VeltrinLibrary.json", json.dumps(
                {"Version": version, "Folders": ["Library", "Library\\A", "B"]}))
            older = dorvask.VolumeLibrary()
            older.ReloadLibrary()
            self.assertEqual(list(older.GetFolders()), folders, version)

    def test_signatures_and_citations_of_project_fixtures(self):
        path = self.closed_project("Cited")
        self.write("VeltrinProjectsLibrary.json", json.dumps({"Version": "1.2", "Projects": {
            "Cited": {"name": "Cited", "path": path, "signed": 2, "citation": "Cite me"}}}))
        library = dorvask.VolumeLibrary()
        library.ReloadLibrary()
        self.assertIn(library.GetEntry("Cited").isSigned, (0, 1))
        self.assertNotIn("citation", self.saved_library()["Projects"]["Cited"])
        store = plyvel.DB(os.path.join(os.path.dirname(path), "Cited_meta"))
        try:
            self.assertEqual(store.get(b"citation"), packed_string("Cite me"))
        finally:
            store.close()

    def test_hashes_and_folder_tables(self):
        library = dorvask.VolumeLibrary()
        library.ReloadLibrary()
        library.PutEntry(self.entry("Brain"), "A")
        library.PutEntry(self.entry("Brain"), "B")
        self.assertEqual(library.GetHashByProject("Brain"), "A")
        library.DeleteEntry("Brain")
        self.assertEqual(self.saved_library()["Hashes"], {"B": "Brain"})
        self.assertEqual(library.GetProjectByHash("B").name, "")

        cases = [(True, False, ["AB", "mandatory"]), (True, True, ["AB"]),
                 (False, False, ["A", "AB", "AB2", "mandatory"])]
        for remove_entries, synced, left in cases:
            library = dorvask.VolumeLibrary()
            for folder in ("A", "A\\B", "AB"):
                library.AddFolder(folder, synced)
            for name, folder, mandatory in (("A", "A", False), ("AB2", "A\\B", False),
                                            ("AB", "AB", False), ("mandatory", "A", True)):
                library.PutEntry(self.entry(name, folder, mandatory))
            library.DeleteFolder("A", remove_entries, synced)
            self.assertEqual(list(library.GetFolders(synced)), ["AB"])
            self.assertEqual(self.names(library), left, (remove_entries, synced))
            self.assertEqual(sorted(self.saved_library()["Projects"]), left)

        library = dorvask.VolumeLibrary()
        for folder in ("A", "A\\B", "AB"):
            library.AddFolder(folder)
        for name, folder in (("inA", "A"), ("inAB", "A\\B"), ("inAB2", "AB")):
            library.PutEntry(self.entry(name, folder))
        library.UpdateFolder("A", "Z")
        saved = self.saved_library()
        self.assertEqual(saved["Folders"], ["Z", "Z\\B", "AB"])
        self.assertEqual({name: p["displayPath"] for name, p in saved["Projects"].items()},
                         {"inA": "Z", "inAB": "Z\\B", "inAB2": "AB"})
        library.UpdateFolder("AB", "Z")
        self.assertEqual(self.saved_library(), saved)

    def test_rename_takes_the_projects_files_along(self):
        path = self.closed_project("Old", ["exp2"])
        folder = os.path.dirname(path)
        for name in ("Old.vek", "Old_exp2.vek"):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(name.encode())
        library = dorvask.VolumeLibrary()
        library.ReloadLibrary()
        self.assertTrue(library.ImportProject(path))
        renamed = library.RenameEntry("New", path)
        self.assertEqual(renamed, os.path.join(folder, "New.veg"))
        listed = set(os.listdir(folder))
        self.assertTrue({"New.veg", "New.vem", "New.vek", "New_exp2.vek"} <= listed, listed)
        self.assertFalse({"Old.veg", "Old.vem", "Old.vek", "Old_exp2.vek"} & listed, listed)
        self.assertEqual(list(self.saved_library()["Projects"]), ["New"])
        project = dorvask.OpenProject(renamed)
        self.assertNotEqual(project.GetStatus(), dorvask.PS_CLOSED)
        self.assertEqual(list(project.GetDBAccessor().GetDirectories()), ["default", "exp2"])
        project.Close()
        # Onto a name another project has: refused.
        library.PutEntry(self.entry("Taken"))
        self.assertEqual(library.RenameEntry("Taken", renamed), "")
        self.assertTrue(os.path.exists(renamed))

    def test_a_damaged_file_is_kept_and_the_first_change_writes_beside_it(self):
        cases = ['{"Projects": {"a": {"name": "a"', '{"Projects": [1, 2]}',
                 '{"Projects": {"a": {"name": "a", "grade": "good"}}}',
                 '{"Projects": {"a": {"name": ".."}}}']
        for text in cases:
            for name in os.listdir(self.root):
                os.remove(self.path(name))
            self.write("VeltrinProjectsLibrary.json", text)
            library = dorvask.VolumeLibrary()
            library.ReloadLibrary()
            self.assertEqual(len(library.GetLibraryEntries()), 0, text)
            self.assertIn("Failed to parse volume library", self.log.text())
            self.assertEqual(self.read("VeltrinProjectsLibrary.json"), text.encode())
            library.PutEntry(self.entry("new"))
            self.assertEqual(self.read("VeltrinProjectsLibrary.json.damaged"), text.encode())
            self.assertEqual(list(self.saved_library()["Projects"]), ["new"])


class RecordFileTest(LibraryTest):
    def test_script_records_are_the_struct_layout(self):
        self.write("scripts/a.txt", "one")
        self.write("scripts/b.txt", "two")
        library = dorvask.TeleprompterScriptLibrary()
        library.ReloadLibrary()
        self.assertEqual(list(library.GetScriptNames()), ["a", "b"])
        self.assertTrue(library.GetIsDirty())
        self.assertEqual(self.read("scripts/ScriptRecords.bin"),
                         records([("a", "scripts/a"), ("b", "scripts/b")], True))
        self.assertTrue(library.CreateScript("Intro", "Hello"))
        self.assertEqual(self.read("scripts/Intro.txt"), packed_string("Hello"))
        self.assertFalse(library.CreateScript("Intro", "Lost"))
        self.assertEqual(library.GetScript("Intro"), "Hello")
        self.assertEqual(library.GetScript("a"), "one")
        library.RenameScript("Intro", "a")
        self.assertEqual(list(library.GetScriptNames()), ["a", "b", "Intro"])
        library.DecreasePosition("Intro")
        self.assertEqual(self.read("scripts/ScriptRecords.bin"), records(
            [("a", "scripts/a"), ("Intro", os.path.join("scripts", "Intro.txt")),
             ("b", "scripts/b")], True))

        python = dorvask.PythonScriptLibrary()
        python.ReloadLibrary()
        python.ReloadLibrary()
        self.assertTrue(python.AddScript("run", "pythonScripts/run"))
        self.assertTrue(python.AddScript("run", "pythonScripts/run"))
        self.assertEqual(self.read("pythonScripts/PythonScriptRecords.bin"),
                         records([("run", "pythonScripts/run")] * 2, False))
        python.RemoveScript("run")
        python.RemoveScript("run")
        self.assertEqual(self.read("pythonScripts/PythonScriptRecords.bin"), b"\0\0\0\0")

    def test_presets_move_render_values_between_experiments(self):
        source = self.make_project("source", ["A"])
        self.assertTrue(source.UseExperiment("A"))
        store = source.GetDBAccessor()
        renders = {"A::renders::Volume::window": "0.2 0.8", "A::renders::MIP::gamma": "1.5"}
        for key, value in renders.items():
            self.assertTrue(store.SetStringValue(key, value))
        self.assertTrue(store.SetStringValue("A::activeRenderer", "Volume"))
        self.assertTrue(store.SetIntValue("A::palette", 7))
        self.assertTrue(store.SetIntListValue("A::colorSwitch::", [1, 0, 2]))
        target = self.make_project("target", ["B"])
        self.assertTrue(target.UseExperiment("B"))
        self.assertTrue(target.GetDBAccessor().SetIntListValue("B::colorSwitch::", [5]))

        library = dorvask.ShaderSettingLibrary()
        library.ReloadLibrary()
        self.assertTrue(library.AddShaderSetting("Look", source))
        library.LoadShaderSetting("Look", target)
        del store
        source_folder = os.path.dirname(source.GetPathToVegFile())
        target_folder = os.path.dirname(target.GetPathToVegFile())
        source.Close()
        target.Close()
        peers = [plyvel.DB(os.path.join(source_folder, "source_meta")),
                 plyvel.DB(os.path.join(target_folder, "target_meta"))]
        try:
            wanted = {k[len(b"A::"):]: v for k, v in peers[0].iterator(prefix=b"A::renders::")}
            landed = {k[len(b"B::"):]: v for k, v in peers[1].iterator(prefix=b"B::renders::")}
            self.assertEqual(landed, wanted)
            self.assertEqual(len(wanted), 2)
            self.assertEqual(peers[1].get(b"B::palette"), struct.pack("<i", 7))
            self.assertEqual(peers[1].get(b"B::colorSwitch::"), struct.pack("<4i", 3, 1, 0, 2))
        finally:
            for peer in peers:
                peer.close()

        # A version-1 record (no colour switch) leaves the target's matrix as it was.
        old = (struct.pack("<iI", 1, 1) + packed_string("Old") + packed_string("MIP") +
               struct.pack("<ii", 2, 1) + packed_string("x::renders::MIP::gamma") +
               packed_string("2"))
        self.write("shaderSettings/ShaderSettingRecords.bin", old)
        library.ReloadLibrary()
        self.assertEqual(list(library.GetShaderSettingNames()), ["Old"])
        target = dorvask.OpenProject(os.path.join(target_folder, "target.veg"))
        self.assertTrue(target.UseExperiment("B"))
        library.LoadShaderSetting("Old", target)
        self.assertEqual(list(target.GetDBAccessor().GetIntListValue("B::colorSwitch::", [])), [1, 0, 2])
        self.assertEqual(target.GetDBAccessor().GetStringValue("B::renders::MIP::gamma", ""), "2")
        target.Close()
        library.IncreasePosition("Old")
        self.assertEqual(self.read("shaderSettings/ShaderSettingRecords.bin"), old)


class DamagedFilesAtStartTest(LibraryTest):
    GOOD = {
        "VeltrinProjectsLibrary.json": json.dumps({"Version": "1.2", "Projects": {
            "Brain": {"name": "Brain", "path": "/p/Brain.veg"}}}).encode(),
        "scripts/ScriptRecords.bin": records([("Intro", "scripts/Intro")], True),
        "pythonScripts/PythonScriptRecords.bin": records([("run", "pythonScripts/run")], False),
        "shaderSettings/ShaderSettingRecords.bin": struct.pack("<iI", 1, 2) +
        packed_string("Look") + packed_string("") + struct.pack("<iii", 0, 0, 0),
    }
    DAMAGED = {
        "VeltrinProjectsLibrary.json": b'{"Projects": {"Brain": {"name": 3, "grade": "x"}}}',
        "scripts/ScriptRecords.bin": struct.pack("<i", -1),
        "pythonScripts/PythonScriptRecords.bin": struct.pack("<i", 0x7fffffff) + b"\0" * 8,
        "shaderSettings/ShaderSettingRecords.bin": struct.pack("<iI", 1, 2) + b"\x10\0\0\0Lo",
    }

    def loaded(self, core):
        return {
            "VeltrinProjectsLibrary.json": core.GetVolumeLibrary().HasEntry("Brain"),
            "scripts/ScriptRecords.bin": core.GetTeleprompterScriptLibrary().HasScript("Intro"),
            "pythonScripts/PythonScriptRecords.bin": core.GetPythonScriptLibrary().HasScript("run"),
            "shaderSettings/ShaderSettingRecords.bin":
                core.GetShaderSettingLibrary().HasShaderSetting("Look"),
        }

    def test_core_starts_over_each_damaged_file_with_the_others_loaded(self):
        for damaged in self.DAMAGED:
            for relative, data in self.GOOD.items():
                self.write(relative, self.DAMAGED[relative] if relative == damaged else data)
            core = dorvask.Core()
            try:
                expected = {relative: relative != damaged for relative in self.GOOD}
                self.assertEqual(self.loaded(core), expected)
            finally:
                del core
            self.assertEqual(self.read(damaged), self.DAMAGED[damaged])


    def test_core_starts_over_catalogues_nested_deeper_than_the_reader_goes(self):
        deep = {
            "VeltrinProjectsLibrary.json": b'{"Projects": ' + b"[" * 100000,
            "narrationLibrary.json": b"[" * 100000,
            "presentationLibrary.json": b'{"Presentations": ' + b'{"a": ' * 50000,
            "supplementalLibrary.json": b'[{"index": ' + b"[" * 100000,
            "exerciseLibrary.json": b'{"Version": "1.2", "Prompt": ' + b"[" * 100000,
            "questionLibrary.json": b"[" * 3000 + b"]" * 3000,
        }
        for relative, data in deep.items():
            self.write(relative, data)
        core = dorvask.Core()
        try:
            self.assertFalse(core.GetVolumeLibrary().HasEntry("Brain"))
            self.assertEqual(len(core.GetNarrationLibrary().GetFiles()), 0)
            self.assertEqual(len(core.GetPresentationLibrary().GetEntries()), 0)
        finally:
            del core
        # Each is reported with the reader's reason and kept as it was for the user.
        self.assertGreaterEqual(self.log.text().count("stackLimit"), len(deep), self.log.text())
        for relative, data in deep.items():
            self.assertEqual(self.read(relative), data, relative)


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
