"""GUI trees and text from Python: a tree built by code, laid out by its rules and searched
by name; widget values; colour variables and documents that cannot be found; font styles
of a text engine that has none."""

import dorvask
from bindingtest import BindingTest


class GuiTreeTest(BindingTest):
    def test_a_tree_built_by_code_lays_out_by_its_rules(self):
        root = dorvask.GuiElement()
        root.SetName("root")
        for kind in (dorvask.LayoutRule.Left, dorvask.LayoutRule.Top,
                     dorvask.LayoutRule.Right, dorvask.LayoutRule.Bottom):
            root.AddLayoutRule(kind, dorvask.LayoutRule.Abs, 0)
        slider = dorvask.Slider("volume", "")
        slider.SetName("volume")
        slider.AddLayoutRule(dorvask.LayoutRule.Width, dorvask.LayoutRule.Rel, 50)
        slider.AddLayoutRule(dorvask.LayoutRule.CenterLeft, dorvask.LayoutRule.Rel, 50)
        slider.AddLayoutRule(dorvask.LayoutRule.Height, dorvask.LayoutRule.Abs, 0.2)
        slider.SetRange(0, 10)
        slider.SetValue(4)
        root.AddChild(slider)
        viewport = dorvask.GuiViewport()
        viewport.halfHeight = 1
        viewport.aspect = 2
        viewport.widthPixels = 200
        viewport.heightPixels = 100
        root.Layout(viewport, 0.016, True)
        found = root.FindChild("volume")
        self.assertEqual(found.GetName(), "volume")
        left, top, right, bottom = found.GetRect()
        self.assertAlmostEqual(left, -1.0, places=5)
        self.assertAlmostEqual(right, 1.0, places=5)
        self.assertAlmostEqual(top - bottom, 0.2, places=5)
        self.assertAlmostEqual(slider.GetValue(), 4.0)
        self.assertIsNone(root.FindChild("nobody"))
        removed = root.RemoveChildByName("volume")
        self.assertEqual(root.GetChildCount(), 0)
        self.assertEqual(removed.GetName(), "volume")

    def test_unknown_colours_and_documents_are_reported(self):
        loader = dorvask.GUILoader.Instance()
        colour = loader.GetColorVariable("NoSuchColour")
        self.assertEqual(tuple(colour), (0, 0, 0, 0))
        self.assertIn("Unknown color variable NoSuchColour requested.", self.log.text())
        self.assertIsNone(loader.LoadDOC("NoSuchDocument.xml"))
        self.assertIn("Missing file: NoSuchDocument.xml", self.log.text())


class TextEngineTest(BindingTest):
    def test_styles_and_resolution_without_fonts(self):
        text = dorvask.TextEngine.Instance()
        self.assertEqual(text.GetFontStyle("Large"), 0)
        text.SetDPI(96, 96)
        self.assertEqual(tuple(text.GetDPI()), (96, 96))
        text.SetDPI(72, 72)
        self.assertEqual(tuple(text.MeasureText("", 0)), (5, 0))


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
