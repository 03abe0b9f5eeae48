"""State messages from a host: the processor hash against hashlib, and every one of the
hundred codes written by a writer of this file's own, from the table of state kinds,
applied to a fresh world state: each changes exactly its bytes of the field block or its
sections and nothing else."""
import hashlib
import struct
import unittest

import dorvask
from bindingtest import BindingTest

Register = dorvask.StateProcessorRegister


def pack_string(text):
    data = text.encode()
    return struct.pack("<i", len(data)) + data


def mat4(seed):
    return struct.pack("<16f", *[seed + i * 0.5 for i in range(16)])


# The state kinds in the order their names enter the processor hash, which builds that
# meet in a session must share.
REGISTRATION_ORDER = """
ProjectTransformation AttachedProjectTransformation OpenedProject AttachedProject Cutplanes
HeadTransform HandleTransforms ToolNames UserGeometry UserAudioBuffer CountingPointUniqueID ROI
ShaderVariant ShaderUniforms ShaderRenderID ColorMatrix ColorPalette PaletteHash
AttachedShaderVariant AttachedShaderUniforms AttachedShaderRenderID AttachedColorMatrix
AttachedColorPalette AttachedPaletteHash PaletteRaster AttachedPaletteRaster CountingPoints
CountingPointColorMap ArrowDecorations BoxDecorations UserNames UserAffiliations UserColors
MeshTransformation AttachedMeshTransformation WhiteboardStrokes ShouldClearWhiteboard
AreMenusOpen SupplementalImage AngleMeasurements LengthMeasurements Labels SelectedMesh
SurfaceTagOpacities SurfaceGlobalOpacity TransferFunctionColors TransferFunctionOpacity
UserEmotions ConfettiBuffer IsRoomOn FurnitureSettingID ChairCount SkyboxID NarrationState
NarrationMenuState NarrationMenuTransform InactiveUsers MutedUsers PartyMode RoiLocked
RoomBrightness UseAutoBrightness MaskStrokes IndependentMeshTransforms NarrationViewerPosition
NarrationViewerLookDirection MVDTransformation MVDAxisIndex MVDSource AreLeftRadialMenusOpen
AreRightRadialMenusOpen RightRadialMenuSelection LeftRadialMenuSelection OverlapMasks CutMeshes
MeshCutDistance TimepointID AttachedTimepointID IsMoviePlaying IsAttachedMoviePlaying FrameHz
AttachedFrameHz MultiTrackingSeries MultiTrackingHash UserAvatarVersions UserAvatarURLs
DrawingPoints IsMirrorModeEnabled UserAudioBufferMeans RayCasterTransform IsRayCasterSaved
DroneCameraTransform IsShowingMasks MaskIdTexelPairs SpinData CutplaneAngleOffset HardwareType
UseHighestTagOpacity MenuPanelVisibility IsPassthroughModeEnabled
""".split()


# Example values by wire type, chosen to differ from the defaults.
VALUES = {
    "i": struct.pack("<i", 123456789),
    "I": struct.pack("<I", 0xA1B2C3D4),
    "B": struct.pack("<B", 0xA5),
    "?": struct.pack("<B", 1),
    "H": struct.pack("<H", 0xBEEF),
    "f": struct.pack("<f", 1.25),
    "d": struct.pack("<d", 2.5),
    "3f": struct.pack("<3f", 1.5, -2.5, 3.5),
    "4i": struct.pack("<4i", 7, -8, 9, 10),
    "6f": struct.pack("<6f", 1, 2, 3, 4, 5, 6),
    "mat4": mat4(3.0),
}

# Room-wide and one-user values of the field block: code, type, offset.
FIXED = [
    (201, "mat4", 4), (202, "mat4", 68), (206, "i", 6440), (207, "i", 6468), (208, "i", 6444),
    (209, "i", 6472), (210, "4i", 6448), (211, "4i", 6476), (212, "i", 6464), (213, "i", 6492),
    (214, "i", 6496), (215, "6f", 6500), (216, "mat4", 6556), (217, "mat4", 6620),
    (219, "?", 6812), (220, "I", 6813), (221, "f", 6817), (224, "?", 7365), (225, "i", 7366),
    (226, "B", 7370), (229, "d", 7407), (230, "?", 7415), (231, "H", 7416),
    (232, "mat4", 7418), (233, "3f", 7482), (234, "3f", 7494), (235, "f", 7506),
    (236, "?", 7510), (237, "mat4", 7512), (238, "4i", 7576), (241, "?", 7600),
    (242, "?", 7733), (243, "f", 7734), (244, "I", 7738), (245, "I", 7742), (246, "?", 7746),
    (247, "?", 7747), (248, "B", 7748), (249, "B", 7749), (251, "B", 7815), (252, "B", 7816),
    (255, "mat4", 7978), (256, "?", 8042), (257, "mat4", 8043), (258, "B", 7511),
    (259, "i", 7601), (262, "?", 7849), (263, "?", 8171), (266, "?", 8204), (267, "I", 8205),
    (268, "?", 8209),
]
# Per-user values: code, type, offset of the array of 32.
PER_USER = [
    (204, "mat4", 296), (218, "i", 6684), (222, "B", 6821), (227, "?", 7371), (253, "B", 7817),
    (254, "i", 7850), (260, "B", 8139), (261, "B", 8107), (264, "f", 7605), (265, "B", 8172),
]
# Per-user bits: code, offset of the 32-bit mask.
BITS = [(228, 7403), (239, 7592), (240, 7596)]
SLOT = 5


def field_messages():
    """(code, message, [(offset, expected bytes)])."""
    out = []
    for code, kind, offset in FIXED:
        value = VALUES[kind]
        out.append((code, struct.pack("<i", code) + value, [(offset, value)]))
    for code, kind, offset in PER_USER:
        value = VALUES[kind]
        place = offset + SLOT * len(value)
        out.append((code, struct.pack("<ii", code, SLOT) + value, [(place, value)]))
    for code, offset in BITS:
        out.append((code, struct.pack("<iiB", code, 3, 1), [(offset, struct.pack("<I", 1 << 3))]))
    planes = struct.pack("<40f", *range(1, 41))
    out.append((203, struct.pack("<ii", 203, 10) + planes, [(136, planes)]))
    first, second = mat4(1.0), mat4(2.0)
    out.append((205, struct.pack("<ii", 205, SLOT) + first + second,
                [(2344 + 64 * SLOT, first), (4392 + 64 * SLOT, second)]))
    confetti = struct.pack("<d?", 4.5, True)
    out.append((223, struct.pack("<ii", 223, SLOT) + confetti, [(6853 + 16 * SLOT, confetti)]))
    text = b"f" * 64 + b"\0"
    out.append((250, struct.pack("<i", 250) + text, [(7750, text)]))
    return out


def string_list(slot, text):
    return struct.pack("<i", 32) + b"".join(
        pack_string(text if i == slot else "") for i in range(32))


def section_messages():
    """(code, message, {section: expected bytes})."""
    out = []
    for code, section in [(500, 0), (501, 1), (502, 2), (503, 3), (522, 21), (523, 24),
                          (528, 29)]:
        body = pack_string("value %d" % code)
        out.append((code, struct.pack("<i", code) + body, {section: body}))
    for code, section in [(505, 6), (510, 11), (511, 12), (525, 26)]:
        out.append((code, struct.pack("<ii", code, SLOT) + pack_string("user %d" % code),
                    {section: string_list(SLOT, "user %d" % code)}))
    out.append((504, struct.pack("<ii", 504, SLOT) + pack_string("cut") + pack_string("grab"),
                {4: string_list(SLOT, "cut"), 5: string_list(SLOT, "grab")}))
    lists = {
        506: (7, struct.pack("<3fii", 1, 2, 3, 4, 5)),
        508: (9, struct.pack("<4f4f2f4i4i3fi", *range(1, 23))),
        509: (10, struct.pack("<4f4f4i4ifi", *range(1, 19))),
        513: (14, struct.pack("<10f", *range(10))),
        515: (16, pack_string("tag") + struct.pack("<f", 0.5)),
        517: (18, struct.pack("<4f", 0.5, 1, 0, 0)),
        518: (19, struct.pack("<2f", 0.5, 0.25)),
        507: (8, struct.pack("<ii", 3, 4)),
        524: (25, struct.pack("<i3iii3f", 2, 255, 0, 0, 1, 7, 1, 2, 3)),
        527: (28, struct.pack("<3f", 1, 2, 3) + pack_string("label") + struct.pack("<f", 2)),
        529: (30, struct.pack("<HI", 3, 0xFF00FF)),
    }
    for code, (section, item) in lists.items():
        body = struct.pack("<i", 1) + item
        out.append((code, struct.pack("<i", code) + body, {section: body}))
    lines = struct.pack("<ii", 1, 2) + struct.pack("<10f", *range(10))
    out.append((514, struct.pack("<i", 514) + lines, {15: lines}))
    for code, section in [(520, 22), (521, 23)]:
        raster = struct.pack("<4i", 0, 3, 1, 1) + bytes([9, 8, 7, 0])  # a row padded to 4
        out.append((code, struct.pack("<i", code) + raster, {section: raster}))
    stroke = struct.pack("<8if", *range(1, 9), 3.0)
    out.append((512, struct.pack("<i", 512) + stroke, {13: struct.pack("<i", 1) + stroke}))
    mask = struct.pack("<4fI16f", 1, 2, 3, 4, 7, *range(16))
    out.append((516, struct.pack("<i", 516) + mask, {17: struct.pack("<i", 1) + mask}))
    transform = mat4(2.0)
    out.append((519, struct.pack("<i", 519) + pack_string("cortex") + transform,
                {20: struct.pack("<i", 1) + pack_string("cortex") + transform}))
    node = struct.pack("<10fHii", *range(1, 11), 4, 5, 6)
    nodes = struct.pack("<i", 32) + b"".join(node if i == SLOT else bytes(50) for i in range(32))
    out.append((526, struct.pack("<ii", 526, SLOT) + node, {27: nodes}))
    return out


class StateProcessorsTest(BindingTest):
    def fresh(self):
        state = dorvask.WorldState()
        state.Reset()
        return state

    def apply(self, state, message, drop=False):
        stream = Register.MessageStream(message)
        return Register.ProcessState(state, stream, drop), stream

    def test_hash_is_the_sha256_of_the_state_names(self):
        Register()
        names = Register.GetStateNames()
        self.assertTrue(names.startswith("ProjectTransformationAttachedProjectTransformation"))
        self.assertEqual(len(REGISTRATION_ORDER), 100)
        self.assertEqual(names, "".join(REGISTRATION_ORDER) + "13")
        self.assertEqual(Register.GetProcessorHash(), hashlib.sha256(names.encode()).hexdigest())

    def test_every_code_is_written_by_the_table(self):
        codes = {code for code, _, _ in field_messages()} | {c for c, _, _ in section_messages()}
        codes |= {400, 700}
        self.assertEqual(len(codes), 100)
        for code in codes:
            processor = Register.GetProcessor(code)
            self.assertIsNotNone(processor, code)
        self.assertIsNone(Register.GetProcessor(300))
        # A processor applies its body by itself, without the code.
        self.assertFalse(Register.GetProcessor(218).IsGlobalState())
        skybox = Register.GetProcessor(225)
        self.assertTrue(skybox.IsGlobalState())
        state = dorvask.WorldState()
        state.Reset()
        self.assertTrue(skybox.UpdateState(state, Register.MessageStream(struct.pack("<i", 9))).IsOk())
        self.assertEqual(struct.unpack_from("<i", state.GetFieldBytes(), 7366)[0], 9)

    def test_field_states_change_exactly_their_bytes(self):
        for code, message, places in field_messages():
            with self.subTest(code=code):
                state = self.fresh()
                before = bytearray(state.GetFieldBytes())
                sections = [state.GetSectionBytes(i) for i in range(31)]
                status, stream = self.apply(state, message)
                self.assertTrue(status.IsOk(), status.Reason())
                self.assertEqual(stream.Tell(), len(message))
                self.assertTrue(state.m_changed)
                expected = bytearray(before)
                for offset, value in places:
                    expected[offset:offset + len(value)] = value
                self.assertEqual(state.GetFieldBytes(), bytes(expected))
                self.assertEqual([state.GetSectionBytes(i) for i in range(31)], sections)

    def test_section_states_change_exactly_their_sections(self):
        for code, message, changed in section_messages():
            with self.subTest(code=code):
                state = self.fresh()
                fields = state.GetFieldBytes()
                before = [state.GetSectionBytes(i) for i in range(31)]
                status, _ = self.apply(state, message)
                self.assertTrue(status.IsOk(), status.Reason())
                self.assertEqual(state.GetFieldBytes(), fields)
                for i in range(31):
                    self.assertEqual(state.GetSectionBytes(i), changed.get(i, before[i]), i)

    def test_voice_and_picture_touch_neither_fields_nor_sections(self):
        state = self.fresh()
        fields = state.GetFieldBytes()
        sections = [state.GetSectionBytes(i) for i in range(31)]
        voice = struct.pack("<iidi", 400, SLOT, 1.5, 4) + b"\1\2\3\4"
        picture = struct.pack("<i", 700) + pack_string("slide.png") + struct.pack("<Q", 3) + b"png"
        for message in (voice, picture):
            status, _ = self.apply(state, message)
            self.assertTrue(status.IsOk(), status.Reason())
        self.assertEqual(state.m_supplementalImageName, "slide.png")
        self.assertEqual(state.GetFieldBytes(), fields)
        self.assertEqual([state.GetSectionBytes(i) for i in range(31)], sections)

    def test_dropped_room_states_leave_the_state_and_user_states_apply(self):
        state = self.fresh()
        fields = state.GetFieldBytes()
        room = struct.pack("<ii", 225, 42)
        user = struct.pack("<ii", 218, 2) + struct.pack("<i", 77)
        status, stream = self.apply(state, room + user, drop=True)
        self.assertTrue(status.IsOk())
        self.assertEqual(stream.Tell(), len(room))
        self.assertEqual(state.GetFieldBytes(), fields)
        self.assertFalse(state.m_changed)
        status = Register.ProcessState(state, stream, True)
        self.assertTrue(status.IsOk())
        self.assertTrue(state.m_changed)
        self.assertEqual(struct.unpack_from("<i", state.GetFieldBytes(), 6684 + 8)[0], 77)

    def test_damaged_messages_come_back_with_a_reason(self):
        state = self.fresh()
        fields = state.GetFieldBytes()
        for message, dropped in ((struct.pack("<ii", 0, 1), False),
                                 (struct.pack("<iii", 500, -4, 0), False),
                                 (struct.pack("<ii", 204, 32) + mat4(1.0), True)):
            status, _ = self.apply(state, message)
            self.assertFalse(status.IsOk())
            self.assertTrue(status.Reason())
            self.assertEqual(status.Code() == Register.k_valueDropped, dropped)
        self.assertEqual(state.GetFieldBytes(), fields)


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
