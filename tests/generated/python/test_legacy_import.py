"""The one-time import of the older application's local database as an outside program
sees it: a database made with Python's sqlite3 and pictures made with Pillow in the local
application data of a home of the test's, imported by a host through the bindings in a
process of its own; the card store read back with plyvel, the thumbnails with Pillow."""
import base64
import io
import json
import os
import sqlite3
import subprocess
import sys

import plyvel
from PIL import Image

from bindingtest import BindingTest
from test_cards import decode_card

SCRIPT = """
import json
import dorvask
importer = dorvask.LegacyDatabaseImporter()
print("RESULT " + json.dumps([importer.Succeeded(), importer.GetImportedCount(), importer.GetReason()]))
"""

SCHEMA = """
CREATE TABLE OstrelnoteBackend_volumeattachment (id INTEGER, project TEXT, renderer TEXT,
    scenePose TEXT, options TEXT, frame INTEGER);
CREATE TABLE OstrelnoteBackend_slidertable (id INTEGER, name TEXT, value REAL, attachment INTEGER);
CREATE TABLE OstrelnoteBackend_card (id INTEGER, title TEXT, picture TEXT, description TEXT,
    c4, c5, c6, pose TEXT, c8, c9, key TEXT, c11, attachment INTEGER);
"""


class LegacyImportTest(BindingTest):
    def setUp(self):
        super().setUp()
        self.state = os.path.join(self.folder, "state", "Veltrin")
        self.media = os.path.join(self.state, "media")
        os.makedirs(self.media)
        self.database = os.path.join(self.state, "localdb.sqlite")
        db = sqlite3.connect(self.database)
        db.executescript(SCHEMA)
        db.execute("INSERT INTO OstrelnoteBackend_volumeattachment VALUES (1, 'Brain', 'c', '', 'x,Shading', 2)")
        db.execute("INSERT INTO OstrelnoteBackend_slidertable VALUES (1, 'gamma', 2.0, 1)")
        for n, picture in enumerate(("one.png", "two.jpg", "gone.png")):
            db.execute("INSERT INTO OstrelnoteBackend_card VALUES (?, ?, ?, '', 0, 0, 0, '', 0, 0, ?, 0, 1)",
                       (n, "Card %d" % n, picture, "key%d" % n))
        db.commit()
        db.close()
        Image.new("RGB", (100, 60), (200, 30, 10)).save(os.path.join(self.media, "one.png"))
        Image.new("RGB", (100, 60), (10, 30, 200)).save(os.path.join(self.media, "two.jpg"))

    def run_import(self):
        environment = dict(os.environ, HOME=self.folder, XDG_STATE_HOME=os.path.join(self.folder, "state"))
        for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME"):
            environment.pop(name, None)
        done = subprocess.run(["timeout", "120", sys.executable, "-c", SCRIPT], env=environment,
                              capture_output=True, text=True, check=False)
        self.assertEqual(done.returncode, 0, done.stderr)
        line = [l for l in done.stdout.splitlines() if l.startswith("RESULT ")][-1]
        return json.loads(line[len("RESULT "):])

    def test_three_cards_reach_the_store_and_only_then_the_old_files_go(self):
        succeeded, count, reason = self.run_import()
        self.assertTrue(succeeded, reason)
        self.assertEqual(count, 3)
        self.assertFalse(os.path.exists(self.database))
        self.assertFalse(os.path.exists(self.media))
        db = plyvel.DB(os.path.join(self.state, "cards"))
        try:
            cards = {key.decode(): decode_card(value) for key, value in db}
        finally:
            db.close()
        self.assertEqual(sorted(cards), ["Brain::key0", "Brain::key1", "Brain::key2"])
        sizes = []
        for key, card in sorted(cards.items()):
            self.assertEqual(card["frame"], 2)
            settings = json.loads(card["shader"])
            self.assertEqual(settings, {"ActiveRenderer": "Cinematic", "Renders": {"Cinematic": {
                "EnabledOptions": ["Shading"], "Sliders": {"u_gamma": 2.0, "u_intensity_rgb": ""}}}})
            if card["thumb"]:
                sizes.append(Image.open(io.BytesIO(base64.b64decode(card["thumb"]))).size)
        self.assertEqual(sizes, [(25, 15), (25, 15)])
        self.assertEqual(cards["Brain::key2"]["image"], "")
        self.assertEqual(cards["Brain::key2"]["image_file"], "gone.png")

    def test_with_the_store_unavailable_both_stay(self):
        # Another program holds the store: the import cannot open it.
        holder = plyvel.DB(os.path.join(self.state, "cards"), create_if_missing=True)
        try:
            succeeded, count, reason = self.run_import()
        finally:
            holder.close()
        self.assertFalse(succeeded)
        self.assertIn("card store", reason)
        self.assertTrue(os.path.exists(self.database))
        self.assertTrue(os.path.exists(os.path.join(self.media, "one.png")))


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
