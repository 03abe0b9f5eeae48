"""Saved view cards and lesson files as a host reaches them: the card's bytes written and
read by an independent struct codec, its JSON text, and a lesson XML file loaded into
learning modules."""
import json
import os
import struct

import dorvask
from bindingtest import BindingTest


def text(value):
    data = value.encode("utf-8")
    return struct.pack("<i", len(data)) + data


def read_text(data, at):
    (length,) = struct.unpack_from("<i", data, at)
    at += 4
    return data[at:at + length].decode("utf-8"), at + length


def encode_card(c):
    """The card's byte form as the store keeps it."""
    out = struct.pack("<3f4f3f4f3f", *c["user_position"], *c["user_rotation"],
                      *c["scene_position"], *c["scene_rotation"], *c["scene_scale"])
    for key in ("title", "description", "name", "shader", "image_file", "image", "thumb"):
        out += text(c[key])
    out += struct.pack("<i?", c["frame"], c["has_pose"])
    if c["has_pose"]:
        out += struct.pack("<?3f4f3f", c["has_2"], *c["position_2"], *c["rotation_2"],
                           *c["scale_2"])
        out += text(c["shader_2"]) + text(c["name_2"])
    return out


def decode_card(data):
    values = struct.unpack_from("<3f4f3f4f3f", data, 0)
    c = {"user_position": values[0:3], "user_rotation": values[3:7],
         "scene_position": values[7:10], "scene_rotation": values[10:14],
         "scene_scale": values[14:17]}
    at = 17 * 4
    for key in ("title", "description", "name", "shader", "image_file", "image", "thumb"):
        c[key], at = read_text(data, at)
    c["frame"], c["has_pose"] = struct.unpack_from("<i?", data, at)
    at += 5
    c["has_2"] = False
    if at < len(data):
        (c["has_2"],) = struct.unpack_from("<?", data, at)
        at += 1
        if c["has_2"]:
            values = struct.unpack_from("<3f4f3f", data, at)
            c["position_2"], c["rotation_2"], c["scale_2"] = values[0:3], values[3:7], values[7:10]
            at += 40
            c["shader_2"], at = read_text(data, at)
            c["name_2"], at = read_text(data, at)
    c["end"] = at
    return c


def default_card():
    zero, one, identity = (0.0,) * 3, (1.0,) * 3, (0.0, 0.0, 0.0, 1.0)
    return {"user_position": zero, "user_rotation": identity, "scene_position": zero,
            "scene_rotation": identity, "scene_scale": one, "title": "", "description": "",
            "name": "", "shader": "", "image_file": "", "image": "", "thumb": "", "frame": -1,
            "has_pose": False, "has_2": False, "position_2": zero, "rotation_2": identity,
            "scale_2": one, "shader_2": "", "name_2": ""}


class CardTest(BindingTest):
    def test_bytes_match_an_independent_codec(self):
        card = dorvask.CardRecord()
        data = card.Encode()
        self.assertEqual(data, encode_card(default_card()))
        self.assertEqual(decode_card(data)["end"], len(data))
        self.assertEqual(card.m_projectName_2, "")

        # A pose without an attached project still writes the whole trailer.
        card.m_hasPose = True
        card.m_title = "Overview"
        card.m_user_position = dorvask.vec3(1.0, 2.0, 3.0)
        card.m_user_rotation = dorvask.quat(0.5, 0.5, 0.5, 0.5)
        card.m_currentFrame = 3
        expected = dict(default_card(), has_pose=True, title="Overview",
                        user_position=(1.0, 2.0, 3.0), user_rotation=(0.5, 0.5, 0.5, 0.5), frame=3)
        data = card.Encode()
        self.assertEqual(data, encode_card(expected))
        self.assertEqual(len(data), len(encode_card(dict(expected, has_pose=False))) + 1 + 40 + 8)

        # What struct writes reads back; an attached project without a pose is dropped.
        written = dict(default_card(), has_2=True, name_2="heart", scale_2=(2.0, 2.0, 2.0))
        back = dorvask.CardRecord()
        self.assertTrue(back.Decode(encode_card(written)))
        self.assertFalse(back.m_has_2)
        self.assertEqual(back.m_projectName_2, "")
        written["has_pose"] = True
        self.assertTrue(back.Decode(encode_card(written)))
        self.assertTrue(back.m_has_2)
        self.assertEqual(back.m_projectName_2, "heart")
        self.assertEqual(tuple(back.m_scale_2), (2.0, 2.0, 2.0))
        # Cut inside the fixed part: refused, the card unchanged.
        self.assertFalse(back.Decode(encode_card(written)[:30]))
        self.assertEqual(back.m_projectName_2, "heart")

    def test_json_text_in_and_out(self):
        card = dorvask.CardRecord()
        card.m_shaderSettings = json.dumps({"render": 2})
        document = json.loads(card.ToJsonText())
        self.assertEqual(document["satelliteData"], {"render": 2})
        self.assertEqual(document["frame"], -1)
        self.assertEqual(set(document["pose"]["rotation"]), {"X", "Y", "Z", "W"})

        back = dorvask.CardRecord()
        back.FromJsonText(json.dumps({"title": "t", "pose": json.dumps({"rotation": {"X": 1}}),
                                  "satelliteData": {"render": 2}}))
        self.assertTrue(back.m_hasPose)
        rotation = back.m_user_rotation
        self.assertEqual((rotation.x, rotation.w), (1.0, 0.0))
        self.assertEqual(json.loads(back.m_shaderSettings), {"render": 2})
        self.assertFalse(back.PoseFromJsonText("not json"))
        back.ScenePoseFromJsonText(json.dumps({"scale": {"X": 2, "Y": 2, "Z": 2}}))
        self.assertEqual(tuple(back.m_scene_scale), (2.0, 2.0, 2.0))
        back.FromJsonText("[1]")
        self.assertFalse(back.m_hasPose)
        self.assertEqual(back.m_title, "t")

    def test_host_loads_a_lesson_and_round_trips_a_card(self):
        path = os.path.join(self.folder, "lesson.xml")
        with open(path, "w", encoding="utf-8") as f:
            f.write('<LearningModule name="anatomy"><PromptExercise prompt="Look"/>'
                    '<Quiz/></LearningModule>')
        loader = dorvask.LearningModuleLoader(None)
        modules = loader.LoadFromXML(path)
        self.assertEqual(len(modules), 1)
        self.assertEqual(modules[0].GetName(), "anatomy")
        self.assertEqual(len(modules[0].GetExercises()), 1)
        self.assertEqual(loader.GetErrorMessage(), "  Quiz is not a recognized exercise type\n")
        self.assertEqual(loader.LoadFromVEA("none.vea", False).GetName(), "")
        self.assertEqual(loader.GetErrorMessage(), "  The file is invalid")

        card = dorvask.CardRecord()
        card.m_title = modules[0].GetName()
        card.m_scene_position = dorvask.vec3(4.0, 5.0, 6.0)
        card.m_currentFrame = 2
        back = dorvask.CardRecord()
        back.FromJsonText(card.ToJsonText())
        self.assertEqual(back.m_title, "anatomy")
        self.assertEqual(tuple(back.m_scene_position), (4.0, 5.0, 6.0))
        self.assertEqual(back.m_currentFrame, 2)
        cards = dorvask.ProjectCards()
        cards["1"] = back
        self.assertEqual(cards["1"].m_title, "anatomy")


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
