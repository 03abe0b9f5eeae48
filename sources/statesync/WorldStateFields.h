#pragma once
#include "common/VeApi.h"
#include "statesync/RecordLists.h"
#include "statesync/SectionedBuffer.h"

namespace StateSync
{
// The sections of the world state by index, and the state each holds.
enum Section : int
{
    OpenedProjectSection = 0,
    AttachedProjectSection = 1,
    ShaderUniformsSection = 2,
    AttachedShaderUniformsSection = 3,
    FirstToolNamesSection = 4,
    SecondToolNamesSection = 5,
    UserGeometrySection = 6,
    CountingPointsSection = 7,
    CountingPointColorMapSection = 8,
    ArrowDecorationsSection = 9,
    BoxDecorationsSection = 10,
    UserNamesSection = 11,
    UserAffiliationsSection = 12,
    WhiteboardStrokesSection = 13,
    AngleMeasurementsSection = 14,
    LengthMeasurementsSection = 15,
    SurfaceTagOpacitiesSection = 16,
    MaskStrokesSection = 17,
    TransferFunctionColorsSection = 18,
    TransferFunctionOpacitySection = 19,
    IndependentMeshTransformsSection = 20,
    PaletteHashSection = 21,
    PaletteRasterSection = 22,
    AttachedPaletteRasterSection = 23,
    AttachedPaletteHashSection = 24,
    MultiTrackingSeriesSection = 25,
    UserAvatarURLsSection = 26,
    DrawingPointsSection = 27,
    LabelsSection = 28,
    SelectedMeshSection = 29,
    MaskIdTexelPairsSection = 30,
};

// The encoding each section holds.
enum class SectionKind
{
    String,
    StringList,
    CountingPoints,
    CountingPointColorMap,
    ArrowDecorations,
    BoxDecorations,
    WhiteboardStrokes,
    AngleMeasurements,
    LengthMeasurements,
    SurfaceTagOpacities,
    MaskStrokes,
    TransferFunctionColors,
    TransferFunctionOpacity,
    MeshTransforms,
    Raster,
    MultiTrackingSeries,
    DrawingPoints,
    Labels,
    MaskTexels,
};

// Typed access to the sections of one SectionedBuffer. A setter encodes the value into the
// section (moving the sections behind it) and returns false only for an index outside
// 0-30. A getter decodes the section into the output and returns true; it returns false
// and leaves the output as it was when the section holds nothing, does not decode or runs
// into the next section.
// Neither checks that the index holds the kind of value handed (as peers do not).
class VE_API WorldStateFields
{
public:
    static SectionKind KindOf(int index);
    // Stores the default value of section `index` (see SectionedBuffer).
    static bool SetDefault(SectionedBuffer& buffer, int index);
    // Decodes section `index` as its kind; true when the whole encoding lies within the
    // section (its end at or before the next section's start).
    static bool CheckSection(const SectionedBuffer& buffer, int index);
    // Decodes one value of section `index`'s kind from the stream's position; false when
    // it does not decode. The stream is left after what was read.
    static bool DecodeValue(int index, const Qe::FileHandle& stream);

    static bool SetStringField(SectionedBuffer& buffer, int index, const String& value);
    static bool SetStringListField(SectionedBuffer& buffer, int index, const StringList& value);
    static bool SetCountingPointsField(SectionedBuffer& buffer, int index,
                                       const CountingPoints& value);
    static bool SetCountingPointColorMapField(SectionedBuffer& buffer, int index,
                                              const CountingPointColorMap& value);
    static bool SetDecorationListField(SectionedBuffer& buffer, int index,
                                       const ArrowDecorations& value);
    static bool SetBoxDecorationsField(SectionedBuffer& buffer, int index,
                                       const BoxDecorations& value);
    static bool SetStrokeListField(SectionedBuffer& buffer, int index,
                                   const WhiteboardStrokes& value);
    static bool SetAngleMeasurementsField(SectionedBuffer& buffer, int index,
                                          const AngleMeasurements& value);
    static bool SetLengthMeasurementsField(SectionedBuffer& buffer, int index,
                                           const LengthMeasurements& value);
    static bool SetStringFloatMapField(SectionedBuffer& buffer, int index,
                                       const SurfaceTagOpacities& value);
    static bool SetMaskListField(SectionedBuffer& buffer, int index, const MaskStrokes& value);
    static bool SetVec4ListField(SectionedBuffer& buffer, int index,
                                 const TransferFunctionColors& value);
    static bool SetVec2ListField(SectionedBuffer& buffer, int index,
                                 const TransferFunctionOpacity& value);
    static bool SetMeshTransformsField(SectionedBuffer& buffer, int index,
                                       const MeshTransforms& value);
    static bool SetRasterField(SectionedBuffer& buffer, int index, const Raster& value);
    static bool SetMultiTrackingSeriesField(SectionedBuffer& buffer, int index,
                                            const MultiTrackingSeries& value);
    static bool SetDrawingPointListField(SectionedBuffer& buffer, int index,
                                         const DrawingPoints& value);
    static bool SetLabelListField(SectionedBuffer& buffer, int index, const Labels& value);
    static bool SetMaskTexelField(SectionedBuffer& buffer, int index, const MaskTexels& value);

    static bool GetStringField(const SectionedBuffer& buffer, int index, String& value);
    static bool GetStringListField(const SectionedBuffer& buffer, int index, StringList& value);
    static bool GetCountingPointsField(const SectionedBuffer& buffer, int index,
                                       CountingPoints& value);
    static bool GetCountingPointColorMapField(const SectionedBuffer& buffer, int index,
                                              CountingPointColorMap& value);
    static bool GetDecorationListField(const SectionedBuffer& buffer, int index,
                                       ArrowDecorations& value);
    static bool GetBoxDecorationsField(const SectionedBuffer& buffer, int index,
                                       BoxDecorations& value);
    static bool GetStrokeListField(const SectionedBuffer& buffer, int index,
                                   WhiteboardStrokes& value);
    static bool GetAngleMeasurementsField(const SectionedBuffer& buffer, int index,
                                          AngleMeasurements& value);
    static bool GetLengthMeasurementsField(const SectionedBuffer& buffer, int index,
                                           LengthMeasurements& value);
    static bool GetStringFloatMapField(const SectionedBuffer& buffer, int index,
                                       SurfaceTagOpacities& value);
    static bool GetMaskListField(const SectionedBuffer& buffer, int index, MaskStrokes& value);
    static bool GetVec4ListField(const SectionedBuffer& buffer, int index,
                                 TransferFunctionColors& value);
    static bool GetVec2ListField(const SectionedBuffer& buffer, int index,
                                 TransferFunctionOpacity& value);
    static bool GetMeshTransformsField(const SectionedBuffer& buffer, int index,
                                       MeshTransforms& value);
    static bool GetRasterField(const SectionedBuffer& buffer, int index, Raster& value);
    static bool GetMultiTrackingSeriesField(const SectionedBuffer& buffer, int index,
                                            MultiTrackingSeries& value);
    static bool GetDrawingPointListField(const SectionedBuffer& buffer, int index,
                                         DrawingPoints& value);
    static bool GetLabelListField(const SectionedBuffer& buffer, int index, Labels& value);
    static bool GetMaskTexelField(const SectionedBuffer& buffer, int index, MaskTexels& value);
};
} // namespace StateSync
