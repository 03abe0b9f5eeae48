"""Render settings from Python: transfer functions, render settings as JSON text, and the
voxel context's plane list, without a GL context (no render catalogue is loaded)."""
import json

import dorvask
from bindingtest import BindingTest


class TransferFunctionTest(BindingTest):
    def test_points_are_edited_and_baked(self):
        tf = dorvask.TransferFunction()
        tf.AddColor(dorvask.vec3(1, 0, 0))
        tf.AddOpacity(0.5, 0.25)
        self.assertEqual(len(tf.GetColors()), 1)
        self.assertAlmostEqual(tf.GetOpacities()[0][0], 0.25)
        table = tf.GetRaster()
        self.assertEqual(table.GetDataType(), dorvask.Raster.RGBA8)
        self.assertEqual(table.GetSize().y, 255)


class RenderSettingsTest(BindingTest):
    def test_settings_travel_as_json_text(self):
        schemes = dorvask.RenderSchemes()
        self.assertEqual(schemes.GetRenderCount(), 0)
        self.assertIsNone(schemes.GetCurrentRender())
        document = json.loads(schemes.Serialize())
        self.assertEqual(document["Palette"], "")
        self.assertEqual(document["Renders"], {})
        schemes.Deserialize('{"Palette": "", "Bogus": 1}')
        self.assertIn("unknown key \"Bogus\" ignored", self.log.text())
        schemes.Deserialize("{broken")
        self.assertIn("the render settings are no JSON", self.log.text())
        with self.assertRaises(TypeError):
            schemes.Deserialize(5)

    def test_a_render_serialises_its_sliders(self):
        render = dorvask.Render("R", "F", "V", "")
        slider = dorvask.FloatSlider()
        slider.name = "Brightness"
        slider.uniform = "u_intensity"
        slider.value = 0.5
        render.GetFloatVect().push_back(slider)
        self.assertEqual(json.loads(render.Serialize()), {"u_intensity": "0.5"})
        render.Deserialize('{"u_intensity": "0.25"}')
        self.assertAlmostEqual(render.FindFloatSlider("Brightness").value, 0.25)
        self.assertEqual(dict(render.ToMap()), {"u_intensity": "0.25000"})


class VoxelContextTest(BindingTest):
    def test_cut_planes_are_counted(self):
        dvr = dorvask.DenseVoxelRenderer()
        dvr.SetCutPlane(2, dorvask.vec4(1, 0, 0, 0))
        self.assertEqual(dvr.GetCutPlaneCount(), 3)
        dvr.SetCutPlane(10, dorvask.vec4(1, 0, 0, 0))
        self.assertEqual(dvr.GetCutPlaneCount(), 3)
        self.assertFalse(dorvask.VoxelTexture3D().HasData())


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
