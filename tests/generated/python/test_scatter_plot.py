"""Scatter plots of multivariate tables from the Python host: a table the Debian packages
ship, imported into a project and read back after reopening, plotted where NumPy's
scaling of the same columns puts it, coloured along the ramp, and hovered, selected and
deselected as a controller does it."""
import os
import struct

import numpy
import pandas

import dorvask
from bindingtest import BindingTest

IRIS = "/usr/lib/python3/dist-packages/sklearn/datasets/data/iris.csv"


def ramp(values):
    """The colour ramp over a column, in the plot's float arithmetic: red at the minimum,
    blue in the middle, green at the maximum, truncated toward zero."""
    values = values.astype(numpy.float32)
    low, high = values.min(), values.max()
    t = (values - low) / (high - low) * numpy.float32(255)
    channel = lambda d: numpy.maximum(numpy.float32(255) - 2 * numpy.abs(d), 0).astype(int)
    return numpy.stack([channel(t), channel(t - 255), channel(t - numpy.float32(127.5))], axis=1)


class ScatterPlotTest(BindingTest):
    def setUp(self):
        super().setUp()
        project = self.convert_into(dorvask.OpenEmptyReader((8, 8, 8)), "plot")
        self.path = project.GetPathToVegFile()
        self.assertTrue(project.ImportMultivariateDataCSV("default", IRIS))
        project.Close()
        self.project = dorvask.OpenProject(self.path)
        self.table = dorvask.Loader(self.project.GetDBAccessor()).LoadDataTable("iris")
        # The plot visits the rows in the byte-wise order of their decimal keys, which
        # the reopened table keeps as the file's row numbers.
        frame = pandas.read_csv(IRIS, header=None, skiprows=1)
        self.order = sorted(range(len(frame)), key=str)
        self.values = frame.to_numpy(dtype=numpy.float32)[self.order]

    def tearDown(self):
        self.project.Close()
        super().tearDown()

    def points(self, plot):
        points = plot.GetPoints()
        positions = numpy.array([(p.position.x, p.position.y, p.position.z) for p in points])
        colours = numpy.array([(p.color.x, p.color.y, p.color.z, p.color.w) for p in points])
        return [p.key for p in points], positions, colours

    def test_points_stand_where_numpy_scales_their_columns(self):
        plot = dorvask.Visualization(None, self.table)
        axes = plot.GetAxisIndex()
        self.assertEqual((axes.x, axes.y, axes.z, axes.w), (0, 1, 2, 3))
        plot.CreateStack()
        keys, positions, colours = self.points(plot)
        self.assertEqual(keys, [str(i) for i in self.order])
        axes = self.values[:, :3]
        unit = (axes - axes.min(axis=0)) / (axes.max(axis=0) - axes.min(axis=0))
        numpy.testing.assert_allclose(positions, unit, atol=1e-6)
        numpy.testing.assert_allclose(colours[:, :3], ramp(self.values[:, 3]), atol=1)
        self.assertTrue((colours[:, 3] == 255).all())

        # Coloured by the class column: its three values are red, blue and green.
        plot.SetAxisColumn(4, 3)
        plot.CreateStack()
        _, _, colours = self.points(plot)
        expected = {0: (255, 0, 0), 1: (0, 0, 255), 2: (0, 255, 0)}
        for label, colour in zip(self.values[:, 4], colours):
            self.assertEqual(tuple(colour[:3]), expected[int(label)])

    def test_hover_select_and_deselect_follow_the_plot_states(self):
        plot = dorvask.Visualization(None, self.table)
        plot.CreateStack()
        plot.HoverPoint(5, True)
        hovered = plot.GetHovered(True)
        self.assertTrue(hovered.isValid)
        self.assertEqual(hovered.key, str(self.order[5]))
        self.assertIn("<c#FFFF00FF>*", hovered.text)
        self.assertFalse(plot.GetHovered(False).isValid)

        # A click selects the hovered point; hovers are ignored while it is selected.
        plot.ClickPoint(5)
        self.assertEqual(plot.GetSelected().key, str(self.order[5]))
        self.assertFalse(plot.GetHovered(True).isValid)
        plot.HoverPoint(6, False)
        self.assertFalse(plot.GetHovered(False).isValid)
        # A second click deselects, a third selects again.
        plot.ClickPoint(5)
        self.assertFalse(plot.GetSelected().isValid)
        plot.ClickPoint(5)
        self.assertEqual(plot.GetSelected().key, str(self.order[5]))
        with self.assertRaises(IndexError):
            plot.ClickPoint(len(self.order))

        plot.Refresh()
        self.assertEqual(len(plot.GetPoints()), 0)
        self.assertFalse(plot.GetSelected().isValid)
        self.assertEqual([c.GetSize() for c in self.table.GetColumns()], [0] * 5)

    def test_the_stored_axis_choice_is_read_back_per_slot(self):
        db = self.project.GetDBAccessor()
        self.assertTrue(db.PutRaw("default::mvdAxisIndex", struct.pack("<4i", 9, 1, 0, 4)))
        plot = dorvask.Visualization(None, self.table)
        plot.LoadAxisIndex(db)
        axes = plot.GetAxisIndex()
        self.assertEqual((axes.x, axes.y, axes.z, axes.w), (0, 1, 0, 4))
        plot.SetAxisColumn(5, 0)
        plot.SetAxisColumn(-1, 2)
        axes = plot.GetAxisIndex()
        self.assertEqual((axes.x, axes.y, axes.z, axes.w), (0, 1, -1, 4))


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
