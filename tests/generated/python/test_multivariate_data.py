"""Multivariate data sets imported from CSV files into a project: what is stored, read
back after reopening, against pandas reading the same files."""
import glob
import os
import struct

import numpy
import pandas

import dorvask
from bindingtest import BindingTest

SKLEARN_DATA = "/usr/lib/python3/dist-packages/sklearn/datasets/data"
CELL_METRICS = "/usr/lib/python3/dist-packages/bmtk/simulator/filternet/lgnmodel/cell_metrics"
MISSING = numpy.float32(-3.4028235e38)


class StoredTable:
    """The stored form of a table, decoded here from its documented bytes."""

    def __init__(self, data):
        self.data = data
        self.at = 0
        count = self.int()
        self.name = self.text()
        self.types = [self.int() for _ in range(self.int())]
        assert len(self.types) == count
        self.columns = []
        for kind in self.types:
            name = self.text()
            values = [self.value(kind) for _ in range(self.int())]
            maximum, minimum = self.float(), self.float()
            categories = {}
            for _ in range(self.int()):
                text = self.text()
                categories[text] = self.int()
            self.columns.append((name, kind, values, minimum, maximum, categories))
        assert self.at == len(data)

    def int(self):
        self.at += 4
        return struct.unpack_from("<i", self.data, self.at - 4)[0]

    def float(self):
        self.at += 4
        return numpy.float32(struct.unpack_from("<f", self.data, self.at - 4)[0])

    def text(self):
        size = self.int()
        self.at += size
        return self.data[self.at - size:self.at].decode("utf-8", "surrogateescape")

    def value(self, kind):
        return self.float() if kind == 0 else self.int() if kind == 1 else self.text()


class MultivariateDataTest(BindingTest):
    def setUp(self):
        super().setUp()
        project = self.convert_into(dorvask.OpenEmptyReader((8, 8, 8)), "mvd")
        self.path = project.GetPathToVegFile()
        project.Close()

    def stored(self, project, name):
        data = project.GetDBAccessor().GetRawValue("default::multivariateData::" + name)
        self.assertTrue(data, name)
        return StoredTable(data)

    def check_against_pandas(self, table, frame, label):
        """Every cell of the stored table equals pandas' cell of the same row and column.
        Rows are stored in the order of the file, so that they read back under their
        own numbers."""
        rows = len(frame)
        order = list(range(rows))
        self.assertEqual(len(table.columns), frame.shape[1], label)
        for index, (name, kind, values, minimum, maximum, _) in enumerate(table.columns):
            self.assertEqual(len(values), rows, (label, name))
            theirs = frame.iloc[order, index]
            if kind == 0:
                ours = numpy.array(values, dtype=numpy.float32)
                expected = numpy.asarray(theirs, dtype=numpy.float64).astype(numpy.float32)
                present = ~numpy.isnan(expected)
                numpy.testing.assert_array_equal(ours[~present], MISSING, err_msg=label)
                numpy.testing.assert_allclose(ours[present], expected[present], rtol=1e-6,
                                              err_msg="%s %s" % (label, name))
                if present.any():
                    self.assertAlmostEqual(float(minimum), float(expected[present].min()),
                                           delta=abs(float(expected[present].min())) * 1e-6)
                    self.assertAlmostEqual(float(maximum), float(expected[present].max()),
                                           delta=abs(float(expected[present].max())) * 1e-6)
            else:
                self.assertEqual(list(values), [str(v) for v in theirs], (label, name))

    def import_and_compare(self, files, header_names):
        project = dorvask.OpenProject(self.path)
        for path in files:
            self.assertTrue(project.ImportMultivariateDataCSV("default", path), path)
        project.Close()
        project = dorvask.OpenProject(self.path)
        for path in files:
            name = os.path.splitext(os.path.basename(path))[0]
            frame = pandas.read_csv(path, header=None, skiprows=1)
            table = self.stored(project, name)
            self.assertEqual(table.name, name)
            self.check_against_pandas(table, frame, path)
            if header_names:
                names = list(pandas.read_csv(path, nrows=0).columns)
                self.assertEqual([c[0] for c in table.columns], names, path)
        # The counts and the name describe the last import.
        last = files[-1]
        self.assertEqual(project.GetNumberOfMVDPoints("default"), len(pandas.read_csv(last)))
        self.assertEqual(project.GetDBAccessor().GetNamedStringValue("mvdName", ""),
                         os.path.splitext(os.path.basename(last))[0])
        project.Close()

    def test_the_tables_debian_ships(self):
        tables = [os.path.join(SKLEARN_DATA, n)
                  for n in ("iris.csv", "wine_data.csv", "breast_cancer.csv")]
        self.import_and_compare(tables, header_names=False)

    def test_cell_metrics_with_missing_values(self):
        self.import_and_compare(sorted(glob.glob(os.path.join(CELL_METRICS, "*.csv"))),
                                header_names=True)

    def test_a_generated_table_with_quotes_exponents_and_texts(self):
        rng = numpy.random.default_rng(50)
        rows = 1234
        frame = pandas.DataFrame({
            "id": numpy.arange(rows),
            "x": rng.normal(0, 1e-7, rows),
            "y": rng.normal(0, 1e9, rows),
            "region": rng.choice(["cortex", "stri,atum", 'say "hi"', "Ämygdala"], rows),
            "z": rng.uniform(-5, 5, rows).round(3),
        })
        frame.loc[7, "z"] = numpy.nan
        path = os.path.join(self.folder, "generated.csv")
        frame.to_csv(path, index=False, float_format="%.8g")
        self.import_and_compare([path], header_names=True)
        table = self.stored(dorvask.OpenProject(self.path), "generated")
        regions = table.columns[3][5]
        self.assertEqual(sorted(regions), sorted(set(frame["region"])))
        # A category counts its repeats beyond the first.
        self.assertEqual(regions["cortex"], int((frame["region"] == "cortex").sum()) - 1)

    def test_deleting_removes_every_key_and_bad_files_keep_the_stored_set(self):
        good = os.path.join(self.folder, "cells.csv")
        with open(good, "w") as stream:
            stream.write("a,b,c\n1,x,2\n3,y,4\n")
        bad = {
            "ragged.csv": b"a,b,c\n1,2,3\n4,5,6,7\n",
            "narrow.csv": b"a,b\n1,2\n",
            "open_quote.csv": b'a,b,c\n1,"2,3\n',
            "huge.csv": b"a,b,c\n1,2,1e39\n",
            "empty.csv": b"",
            "blank.csv": b"\n \r\n",
        }
        project = dorvask.OpenProject(self.path)
        self.assertTrue(project.ImportMultivariateDataCSV("default", good))
        for name, data in bad.items():
            path = os.path.join(self.folder, name)
            with open(path, "wb") as stream:
                stream.write(data)
            self.assertFalse(project.ImportMultivariateDataCSV("default", path), name)
        self.assertIn("Line 3 has 4 fields", "".join(self.log.texts))
        self.assertIn("empty.csv is empty; nothing was imported", "".join(self.log.texts))
        db = project.GetDBAccessor()
        self.assertEqual(db.GetNamedStringValue("mvdName", ""), "cells")
        self.assertEqual(project.GetNumberOfMVDPoints("default"), 2)

        # Edge files that import: header only, non-finite numbers, bytes that are not
        # UTF-8.
        edge = {
            "header.csv": (b"a,b,c\n", 0),
            "nonfinite.csv": (b"a,b,c\nnan,inf,-inf\n1,2,3\n", 2),
            "latin.csv": (b"a,b,c\n1,caf\xe9,2\n", 1),
        }
        for name, (data, rows) in edge.items():
            path = os.path.join(self.folder, name)
            with open(path, "wb") as stream:
                stream.write(data)
            self.assertTrue(project.ImportMultivariateDataCSV("default", path), name)
            self.assertEqual(project.GetNumberOfMVDPoints("default"), rows, name)
        nonfinite = self.stored(project, "nonfinite")
        self.assertEqual([c[2][0] for c in nonfinite.columns], [MISSING] * 3)
        self.assertEqual(self.stored(project, "latin").columns[1][2], ["caf\udce9"])

        self.assertTrue(project.DeleteMultivariateData("default"))
        keys = [k for k, _ in db.GetDirectoryStringValues("default::")]
        for name in ("mvdName", "mvdCount"):
            self.assertFalse(db.Exists("default::" + name))
        for name in ["cells"] + [os.path.splitext(n)[0] for n in edge]:
            self.assertFalse(db.Exists("default::multivariateData::" + name), name)
        self.assertFalse([k for k in keys if k.startswith("default::mvd")])
        self.assertEqual(project.GetNumberOfMVDPoints("default"), 0)
        del db
        project.Close()


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
