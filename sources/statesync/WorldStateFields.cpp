#include "statesync/WorldStateFields.h"

#include "qeframework/qefilesystem/file/MemoryFile.h"

#include <exception>
#include <memory>

namespace StateSync
{
namespace
{
constexpr SectionKind kKinds[SectionedBuffer::k_sectionCount] = {
    SectionKind::String,
    SectionKind::String,
    SectionKind::String,
    SectionKind::String,
    SectionKind::StringList,
    SectionKind::StringList,
    SectionKind::StringList,
    SectionKind::CountingPoints,
    SectionKind::CountingPointColorMap,
    SectionKind::ArrowDecorations,
    SectionKind::BoxDecorations,
    SectionKind::StringList,
    SectionKind::StringList,
    SectionKind::WhiteboardStrokes,
    SectionKind::AngleMeasurements,
    SectionKind::LengthMeasurements,
    SectionKind::SurfaceTagOpacities,
    SectionKind::MaskStrokes,
    SectionKind::TransferFunctionColors,
    SectionKind::TransferFunctionOpacity,
    SectionKind::MeshTransforms,
    SectionKind::String,
    SectionKind::Raster,
    SectionKind::Raster,
    SectionKind::String,
    SectionKind::MultiTrackingSeries,
    SectionKind::StringList,
    SectionKind::DrawingPoints,
    SectionKind::Labels,
    SectionKind::String,
    SectionKind::MaskTexels,
};

template <typename T> bool SetValue(SectionedBuffer& buffer, int index, const T& value)
{
    return buffer.SetSection(index, EncodedSize(value),
                             [&value](Qe::FileHandle& stream)
                             { QeSerialisation::Write(stream, value); });
}

// A raster the writer refuses (unknown type, short buffer) must not leave a section moved
// but unwritten, so it is encoded aside first.
template <> bool SetValue(SectionedBuffer& buffer, int index, const Raster& value)
{
    Qe::FileHandle encoded(std::make_unique<MemoryFileAppenable>(), "");
    try
    {
        QeSerialisation::WriteRaster(encoded, value);
    }
    catch (const std::exception&)
    {
        return false;
    }
    const uint64_t size = encoded.GetSize();
    return buffer.SetSection(index, size,
                             [&encoded, size](Qe::FileHandle& stream)
                             { stream.Write(encoded.GetPointerConst(), size_t(size)); });
}

// Decodes into a fresh value so that damaged bytes leave the caller's as it was.
template <typename T> bool Decode(const Qe::FileHandle& stream, T& value)
{
    try
    {
        T decoded{};
        QeSerialisation::Read(stream, decoded);
        value = std::move(decoded);
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

// A value that runs into the next section is damaged too.
template <typename T> bool GetValue(const SectionedBuffer& buffer, int index, T& value)
{
    if (!buffer.SeekSection(index))
        return false;
    T decoded{};
    if (!Decode(buffer.GetStream(), decoded) ||
        buffer.GetStream().Tell() > buffer.SectionEnd(index))
        return false;
    value = std::move(decoded);
    return true;
}

// Calls work with a default value of the type that `kind` encodes.
template <typename Work> auto WithKind(SectionKind kind, Work&& work)
{
    switch (kind)
    {
    case SectionKind::String:
        return work(String());
    case SectionKind::StringList:
        return work(StringList());
    case SectionKind::CountingPoints:
        return work(CountingPoints());
    case SectionKind::CountingPointColorMap:
        return work(CountingPointColorMap());
    case SectionKind::ArrowDecorations:
        return work(ArrowDecorations());
    case SectionKind::BoxDecorations:
        return work(BoxDecorations());
    case SectionKind::WhiteboardStrokes:
        return work(WhiteboardStrokes());
    case SectionKind::AngleMeasurements:
        return work(AngleMeasurements());
    case SectionKind::LengthMeasurements:
        return work(LengthMeasurements());
    case SectionKind::SurfaceTagOpacities:
        return work(SurfaceTagOpacities());
    case SectionKind::MaskStrokes:
        return work(MaskStrokes());
    case SectionKind::TransferFunctionColors:
        return work(TransferFunctionColors());
    case SectionKind::TransferFunctionOpacity:
        return work(TransferFunctionOpacity());
    case SectionKind::MeshTransforms:
        return work(MeshTransforms());
    case SectionKind::Raster:
        return work(Raster());
    case SectionKind::MultiTrackingSeries:
        return work(MultiTrackingSeries());
    case SectionKind::DrawingPoints:
        return work(DrawingPoints());
    case SectionKind::Labels:
        return work(Labels());
    case SectionKind::MaskTexels:
        break;
    }
    return work(MaskTexels());
}
} // namespace

SectionKind WorldStateFields::KindOf(int index)
{
    return index >= 0 && index < SectionedBuffer::k_sectionCount ? kKinds[index]
                                                                 : SectionKind::String;
}

bool WorldStateFields::SetDefault(SectionedBuffer& buffer, int index)
{
    const SectionKind kind = KindOf(index);
    if (kind == SectionKind::StringList)
        return SetValue(buffer, index, StringList(32));
    if (kind == SectionKind::DrawingPoints)
        return SetValue(buffer, index, DrawingPoints(32));
    return WithKind(kind, [&](auto empty) { return SetValue(buffer, index, empty); });
}

bool WorldStateFields::CheckSection(const SectionedBuffer& buffer, int index)
{
    if (!buffer.SeekSection(index))
        return true; // absent from an older record: the getters leave their output alone
    return DecodeValue(index, buffer.GetStream()) &&
           buffer.GetStream().Tell() <= buffer.SectionEnd(index);
}

bool WorldStateFields::DecodeValue(int index, const Qe::FileHandle& stream)
{
    if (index < 0 || index >= SectionedBuffer::k_sectionCount)
        return false;
    return WithKind(KindOf(index), [&](auto value) { return Decode(stream, value); });
}

#define VE_SECTION_ACCESSORS(Name, Type)                                                           \
    bool WorldStateFields::Set##Name(SectionedBuffer& buffer, int index, const Type& value)        \
    {                                                                                              \
        return SetValue(buffer, index, value);                                                     \
    }                                                                                              \
    bool WorldStateFields::Get##Name(const SectionedBuffer& buffer, int index, Type& value)        \
    {                                                                                              \
        return GetValue(buffer, index, value);                                                     \
    }

VE_SECTION_ACCESSORS(StringField, String)
VE_SECTION_ACCESSORS(StringListField, StringList)
VE_SECTION_ACCESSORS(CountingPointsField, CountingPoints)
VE_SECTION_ACCESSORS(CountingPointColorMapField, CountingPointColorMap)
VE_SECTION_ACCESSORS(DecorationListField, ArrowDecorations)
VE_SECTION_ACCESSORS(BoxDecorationsField, BoxDecorations)
VE_SECTION_ACCESSORS(StrokeListField, WhiteboardStrokes)
VE_SECTION_ACCESSORS(AngleMeasurementsField, AngleMeasurements)
VE_SECTION_ACCESSORS(LengthMeasurementsField, LengthMeasurements)
VE_SECTION_ACCESSORS(StringFloatMapField, SurfaceTagOpacities)
VE_SECTION_ACCESSORS(MaskListField, MaskStrokes)
VE_SECTION_ACCESSORS(Vec4ListField, TransferFunctionColors)
VE_SECTION_ACCESSORS(Vec2ListField, TransferFunctionOpacity)
VE_SECTION_ACCESSORS(MeshTransformsField, MeshTransforms)
VE_SECTION_ACCESSORS(RasterField, Raster)
VE_SECTION_ACCESSORS(MultiTrackingSeriesField, MultiTrackingSeries)
VE_SECTION_ACCESSORS(DrawingPointListField, DrawingPoints)
VE_SECTION_ACCESSORS(LabelListField, Labels)
VE_SECTION_ACCESSORS(MaskTexelField, MaskTexels)
#undef VE_SECTION_ACCESSORS
} // namespace StateSync
