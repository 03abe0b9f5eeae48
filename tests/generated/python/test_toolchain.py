"""The hand-held tools from a host: a tool chain over the neutral host reads a tool document,
lists its tools by order with their descriptions, keeps damaged documents' remaining tools with
a reason, and answers which tool each hand holds."""
import os

import dorvask
from bindingtest import BindingTest

SHIPPED = os.path.join(os.path.dirname(__file__), "..", "..", "..", "data", "Toolchain.xml")


class ToolchainFromAHost(BindingTest):
    def make(self, text):
        # The tool modules' classes, as the application enters them (again changes nothing).
        dorvask.RegisterToolModules()
        host = dorvask.NullToolchainHost()
        tools = dorvask.Toolchain(host)
        tools.InitFromText(text, "Toolchain.xml")
        return host, tools

    def test_the_shipped_document_lists_the_slot_tools_by_order(self):
        with open(SHIPPED, encoding="utf-8") as f:
            host, tools = self.make(f.read())
        factory = tools.GetToolFactory()
        listed = [(pair[0], pair[1]) for pair in factory.GetToolList()]
        self.assertEqual(listed, [("transformTool", 0), ("CutplaneTool", 1), ("CoordinateTool", 20),
                                  ("CountingTool", 21), ("DrawingTool", 22),
                                  ("DecoratorTool", 23), ("SWCTool", 24),
                                  ("RoiTool", 25), ("NarratorTool", 26),
                                  ("MultiplayerTool", 27), ("VoiceRecorderTool", 28),
                                  ("MeasuringTool", 29), ("LabelTool", 30),
                                  ("BlockSelectorTool", 31), ("DVIDSliceTool", 32),
                                  ("MeshCorrectorTool", 33),
                                  ("KeyFrame Tool", 34), ("CameraTool", 35), ("DroneDirectorTool", 36),
                                  ("ExerciseCreatorTool", 37),
                                  ("MeshSelectorTool", 38), ("MeshReviewTool", 39),
                                  ("ProofreadTool", 40), ("MultivariateDataTool", 41),
                                  ("RayCasterTool", 42), ("PointTracerTool", 43),
                                  ("OnionTrackerTool", 44),
                                  ("None", 100)])
        tool = factory.FindPrimaryTool("CutplaneTool")
        self.assertEqual(list(tool.GetInfoList()),
                         ["cutplaneTool.pvr", "Cut Plane Tool",
                          "Cut the data with a plane held in the hand."])
        self.assertEqual(tool.GetOrder(), 1)
        self.assertTrue(tool.IsPrimary())
        self.assertFalse(factory.FindSecondaryTool("CutplaneTool").IsPrimary())
        self.assertIsNone(factory.FindPrimaryTool("nothing"))
        # The start names the registered classes, and nothing else is said: every class the
        # document names is built.
        lines = self.log.text().splitlines()
        self.assertIn("I: Registered toolchain class: CoordinateReaderScene", lines)
        self.assertEqual([line for line in lines
                          if not line.startswith("I: Registered toolchain class: ")], [])

        # Hands: without controllers no hand holds anything; with them, the host's choice.
        self.assertEqual(tools.GetPrimaryToolName(), "")
        left = dorvask.DesktopController("left", 0)
        right = dorvask.DesktopController("right", 1)
        tools.OnControllersChanged(dorvask.ControllerList([left, right]), left, right)
        self.assertTrue(right.GetIsRight())
        self.assertEqual(tools.SelectPrimaryTool("CutplaneTool").GetName(), "CutplaneTool")
        self.assertEqual(tools.GetPrimaryToolName(), "CutplaneTool")
        self.assertEqual(tools.GetSecondaryToolName(), "")
        tools.RefreshDisabledTools()
        # Outside a session (this host has none) the multiplayer tool is disabled, and without
        # a project's table the multivariate data tool.
        self.assertEqual(list(tools.GetDisabledTools()), ["Multiplayer Tool", "Multivariate Data Tool"])

    def test_a_damaged_document_keeps_its_other_tools_and_says_why(self):
        host, tools = self.make(
            '<tools>\n<tool name="kept" order="2"/>\n<tool name="odd">\n'
            '<component class="NotBuiltYet"/>\n</tool>\n<tool name="cut"')
        listed = [pair[0] for pair in tools.GetToolFactory().GetToolList()]
        # The cut tool keeps what was read of it: its name.
        self.assertEqual(listed, ["cut", "odd", "kept"])
        self.assertIn('tool "odd" at line 4 names the component class "NotBuiltYet"',
                      self.log.text())
        self.assertIn("at line 6; the tools before it are read", self.log.text())


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
