#include "WorldStateTestSupport.h"
#include "statesync/WorldStateFields.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace WorldStateTest;
using namespace StateSync;

namespace
{
template <typename T> Bytes Encode(const T& value)
{
    Qe::FileHandle file = MemoryStream();
    QeSerialisation::Write(file, value);
    return Contents(file);
}

// Stores value through the section setter, checks the section's bytes are the value's
// encoding and its announced size, and returns what the getter reads back.
template <typename T, typename Set, typename Get>
T ThroughSection(int index, const T& value, Set set, Get get)
{
    SectionedBuffer buffer;
    EXPECT_TRUE(set(buffer, index, value)) << index;
    const Bytes encoded = Encode(value);
    EXPECT_EQ(encoded.size(), EncodedSize(value)) << index;
    const Bytes stream = Contents(buffer.GetStream());
    const uint64_t start = buffer.GetOffsets()[size_t(index)];
    EXPECT_EQ(Bytes(stream.begin() + long(start), stream.begin() + long(start + encoded.size())),
              encoded)
        << index;
    if (index < 30)
    {
        EXPECT_EQ(buffer.GetOffsets()[size_t(index) + 1], start + encoded.size()) << index;
    }
    EXPECT_TRUE(WorldStateFields::CheckSection(buffer, index));
    T back{};
    EXPECT_TRUE(get(buffer, index, back)) << index;
    return back;
}

#define VE_ROUND_TRIP(index, value, Name)                                                          \
    ThroughSection(index, value, WorldStateFields::Set##Name, WorldStateFields::Get##Name)

bool operator==(const AnnotationRecords::ColorPoint& a, const AnnotationRecords::ColorPoint& b)
{
    return a.position == b.position && a.color == b.color && a.uniqueID == b.uniqueID;
}
} // namespace

TEST(RecordLists, EverySectionRoundTripsItsList)
{
    EXPECT_EQ(VE_ROUND_TRIP(OpenedProjectSection, String("brain \xC3\xA9"), StringField),
              "brain \xC3\xA9");
    StringList tools(32);
    tools[0] = "Ruler";
    tools[31] = "Brush";
    EXPECT_EQ(VE_ROUND_TRIP(FirstToolNamesSection, tools, StringListField), tools);

    CountingPoints points = {{glm::vec3(1, 2, 3), 4, 5}, {glm::vec3(-1), 0, 6}};
    const CountingPoints pointsBack =
        VE_ROUND_TRIP(CountingPointsSection, points, CountingPointsField);
    ASSERT_EQ(pointsBack.size(), 2u);
    EXPECT_TRUE(pointsBack[1] == points[1]);

    CountingPointColorMap colours = {{-3, 1}, {2, 7}};
    EXPECT_EQ(VE_ROUND_TRIP(CountingPointColorMapSection, colours, CountingPointColorMapField),
              colours);

    AnnotationRecords::Arrow arrow;
    arrow.a = glm::vec4(1, 2, 3, 4);
    arrow.threshold_along = glm::vec2(0.5f, 0.25f);
    arrow.alternativeColor = glm::ivec4(9);
    arrow.bRadius = 2.5f;
    arrow.id = 11;
    arrow.isSelected = true;
    const ArrowDecorations arrowsBack = VE_ROUND_TRIP(
        ArrowDecorationsSection, (ArrowDecorations{arrow, arrow}), DecorationListField);
    ASSERT_EQ(arrowsBack.size(), 2u);
    EXPECT_EQ(arrowsBack[1].threshold_along, arrow.threshold_along);
    EXPECT_EQ(arrowsBack[1].id, 11);
    EXPECT_FALSE(arrowsBack[1].isSelected) << "selection stays local";

    AnnotationRecords::Box box;
    box.max = glm::vec4(5);
    box.edgeRadius = 0.1f;
    box.id = 3;
    EXPECT_EQ(VE_ROUND_TRIP(BoxDecorationsSection, BoxDecorations{box}, BoxDecorationsField)[0].id,
              3);

    WhiteboardStroke stroke{glm::ivec2(1, 2), glm::ivec2(3, 4), glm::ivec4(255, 0, 0, 255), 2.0f};
    EXPECT_EQ(VE_ROUND_TRIP(WhiteboardStrokesSection, WhiteboardStrokes{stroke}, StrokeListField)[0]
                  .color,
              stroke.color);

    AngleMeasurements angles = {{glm::vec3(0), glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), 90.0f}};
    EXPECT_EQ(VE_ROUND_TRIP(AngleMeasurementsSection, angles, AngleMeasurementsField)[0].angle,
              90.0f);

    LengthMeasurements lengths = {{{glm::vec3(0), 0, 0}, {glm::vec3(3, 4, 0), 5, 5}}, {}};
    const LengthMeasurements lengthsBack =
        VE_ROUND_TRIP(LengthMeasurementsSection, lengths, LengthMeasurementsField);
    ASSERT_EQ(lengthsBack.size(), 2u);
    EXPECT_EQ(lengthsBack[0][1].cumulativeLength, 5.0f);
    EXPECT_TRUE(lengthsBack[1].empty());

    SurfaceTagOpacities opacities = {{"cortex", 0.5f}, {"", 1.0f}};
    EXPECT_EQ(VE_ROUND_TRIP(SurfaceTagOpacitiesSection, opacities, StringFloatMapField), opacities);

    MaskStroke mask;
    mask.position = glm::vec3(1, 2, 3);
    mask.flags = 0x10005;
    MaskStrokes masks = {mask};
    EXPECT_EQ(VE_ROUND_TRIP(MaskStrokesSection, masks, MaskListField)[0].flags, 0x10005u);

    TransferFunctionColors tfColors = {{0.0f, glm::vec3(1, 0, 0)}, {1.0f, glm::vec3(0, 0, 1)}};
    EXPECT_EQ(VE_ROUND_TRIP(TransferFunctionColorsSection, tfColors, Vec4ListField), tfColors);
    TransferFunctionOpacity tfOpacity = {{0.0f, 0.0f}, {0.5f, 1.0f}};
    EXPECT_EQ(VE_ROUND_TRIP(TransferFunctionOpacitySection, tfOpacity, Vec2ListField), tfOpacity);

    MeshTransforms meshes = {{"skull", glm::mat4(2.0f)}};
    EXPECT_EQ(VE_ROUND_TRIP(IndependentMeshTransformsSection, meshes, MeshTransformsField), meshes);

    Raster palette = Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(3, 1, 1));
    for (int i = 0; i < 12; ++i)
        palette.GetData()[i] = uint8_t(i * 20);
    const Raster paletteBack = VE_ROUND_TRIP(PaletteRasterSection, palette, RasterField);
    EXPECT_EQ(paletteBack.GetSize(), glm::ivec3(3, 1, 1));
    EXPECT_EQ(std::memcmp(paletteBack.GetData(), palette.GetData(), 12), 0);

    MultiTrackingSeries::mapped_type series;
    series.m_color = glm::ivec3(10, 20, 30);
    series.m_framePositions = {{0, glm::vec3(1)}, {4, glm::vec3(2)}};
    const MultiTrackingSeries seriesBack = VE_ROUND_TRIP(
        MultiTrackingSeriesSection, (MultiTrackingSeries{{7, series}}), MultiTrackingSeriesField);
    ASSERT_EQ(seriesBack.count(7), 1u);
    EXPECT_EQ(seriesBack.at(7).m_color, series.m_color);
    EXPECT_EQ(seriesBack.at(7).m_framePositions, series.m_framePositions);

    DrawingPoints nodes(32);
    nodes[5].color = glm::vec3(255, 128, 0);
    nodes[5].strokeId = 65535;
    nodes[5].brushMode = 1;
    const DrawingPoints nodesBack =
        VE_ROUND_TRIP(DrawingPointsSection, nodes, DrawingPointListField);
    ASSERT_EQ(nodesBack.size(), 32u);
    EXPECT_EQ(nodesBack[5].strokeId, 65535);
    EXPECT_EQ(nodesBack[5].brushMode, 1);

    Labels labels = {{glm::vec3(1, 2, 3), "", 1.0f}, {glm::vec3(0), "Amygdala", 2.0f}};
    const Labels labelsBack = VE_ROUND_TRIP(LabelsSection, labels, LabelListField);
    ASSERT_EQ(labelsBack.size(), 2u);
    EXPECT_EQ(labelsBack[1].text, "Amygdala");
    EXPECT_EQ(labelsBack[1].scale, 2.0f);

    MaskTexels texels = {{65535, 0xFF00FF00u}};
    EXPECT_EQ(VE_ROUND_TRIP(MaskIdTexelPairsSection, texels, MaskTexelField), texels);
}

// Selection is not carried: lists read in place over selected records clear it.
TEST(RecordLists, ReadingOverSelectedDecorationsClearsTheirSelection)
{
    ArrowDecorations arrows(2);
    arrows[1].id = 4;
    BoxDecorations boxes(1);
    boxes[0].edgeRadius = 0.5f;
    Qe::FileHandle file = MemoryStream();
    QeSerialisation::Write(file, arrows);
    QeSerialisation::Write(file, boxes);
    for (auto& arrow : arrows)
        arrow.isSelected = true;
    boxes[0].isSelected = true;
    file.Seek(0);
    QeSerialisation::Read(file, arrows);
    QeSerialisation::Read(file, boxes);
    ASSERT_EQ(arrows.size(), 2u);
    EXPECT_FALSE(arrows[0].isSelected);
    EXPECT_FALSE(arrows[1].isSelected);
    EXPECT_EQ(arrows[1].id, 4);
    EXPECT_FALSE(boxes[0].isSelected);
    EXPECT_EQ(boxes[0].edgeRadius, 0.5f);
}

TEST(RecordLists, SizesOfTheWireForms)
{
    EXPECT_EQ(Encode(StringList()), Bytes(4, 0));
    EXPECT_EQ(Encode(CountingPointColorMap()), Bytes(4, 0));
    EXPECT_EQ(Encode(String()), Bytes(4, 0));
    EXPECT_EQ(Encode(Labels{{glm::vec3(0), "", 0.0f}}).size(), 4u + 20u);
    EXPECT_EQ(Encode(ArrowDecorations(2)).size(), 180u);
    EXPECT_EQ(Encode(BoxDecorations(1)).size(), 76u);
    EXPECT_EQ(Encode(DrawingPoints(1)).size(), 54u);
    EXPECT_EQ(Encode(MaskStrokes(1)).size(), 88u);
    EXPECT_EQ(Encode(WhiteboardStrokes(1)).size(), 40u);
    // A raster's rows are padded to 4 bytes: 2 x 1 x 1 of one byte is 16 + 4.
    EXPECT_EQ(Encode(Raster::ConstructEmpty(Raster::R8, glm::ivec3(2, 1, 1))).size(), 20u);
    EXPECT_EQ(Encode(Raster()), Bytes(16, 0));

    // The brush type rides in the transform's last element as the bits of an int32.
    MaskStroke stroke;
    const int32_t brushType = 2;
    std::memcpy(&stroke.cubeRotation[3][3], &brushType, 4);
    const Bytes bytes = Encode(stroke);
    EXPECT_EQ(Bytes(bytes.end() - 4, bytes.end()), Bytes({2, 0, 0, 0}));

    // The drawing node: ten floats, the u16 without its padding, two int32.
    AnnotationRecords::DrawingNode clear;
    clear.action = 3;
    Writer node;
    node.Raw(Bytes(40, 0)).Put<uint16_t>(0).Put<int32_t>(3).Put<int32_t>(0);
    EXPECT_EQ(Encode(clear), node.bytes);
}

TEST(RecordLists, DamagedSectionsLeaveTheOutputAlone)
{
    const struct
    {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"count beyond the bytes", Writer().Put<int32_t>(1000000).Put<float>(1).bytes},
        {"negative count", Writer().Put<int32_t>(-5).bytes},
        {"truncated item", Writer().Put<int32_t>(1).Put<float>(1).Put<float>(2).bytes},
        {"no count", Bytes{1, 2}},
    };
    for (const auto& c : cases)
    {
        SectionedBuffer buffer;
        buffer.SetSection(
            CountingPointsSection, c.bytes.size(),
            [&](Qe::FileHandle& f)
            { f.Write(reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size()); });
        CountingPoints points = {AnnotationRecords::ColorPoint{}};
        EXPECT_FALSE(
            WorldStateFields::GetCountingPointsField(buffer, CountingPointsSection, points))
            << c.what;
        EXPECT_EQ(points.size(), 1u) << c.what;
        EXPECT_FALSE(WorldStateFields::CheckSection(buffer, CountingPointsSection)) << c.what;
    }
}
