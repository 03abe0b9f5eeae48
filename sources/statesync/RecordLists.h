#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/raster/Raster.h"
#include "foundation/voxels/raster/RasterSerialisation.h"
#include "projectfileio/DBHelpers.h"
#include "qeframework/qefilesystem/file/QeSerialisation.h"
#include "statesync/MaskStroke.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <map>
#include <string>
#include <utility>
#include <vector>

// One segment drawn on the shared whiteboard, 36 bytes: the two ends in texture pixels,
// the colour (red, green, blue, alpha, 0-255) and the pen radius in pixels.
struct WhiteboardStroke
{
    glm::ivec2 point1{0};
    glm::ivec2 point2{0};
    glm::ivec4 color{0};
    float radius = 0.0f;
};

namespace StateSync
{
// The values the world state, update messages and records carry beyond single numbers,
// each in the byte form of QeSerialisation: a list is an int32 count and its items, a map
// an int32 count and its entries in key order, a string an int32 length and its bytes.
using String = std::string;
using StringList = std::vector<std::string>;
using CountingPoints = std::vector<AnnotationRecords::ColorPoint>;
using CountingPointColorMap = std::map<int32_t, int32_t>;
using ArrowDecorations = std::vector<AnnotationRecords::Arrow>;
using BoxDecorations = std::vector<AnnotationRecords::Box>;
using WhiteboardStrokes = std::vector<WhiteboardStroke>;
using AngleMeasurements = std::vector<AnnotationRecords::AngleAnchor>;
using LengthMeasurements = std::vector<std::vector<AnnotationRecords::Anchor>>;
using SurfaceTagOpacities = std::map<std::string, float>;
using MaskStrokes = std::vector<MaskStroke>;
// Position on the transfer-function axis, then red, green and blue.
using TransferFunctionColors = std::vector<std::pair<float, glm::vec3>>;
// Position, then opacity.
using TransferFunctionOpacity = std::vector<std::pair<float, float>>;
using MeshTransforms = std::map<std::string, glm::mat4>;
// Series id to the onion tracking's series (OnionTrackingManager::OnionPointSeries, the
// record type): colour and positions carried, grab handle and dirty flag not.
using MultiTrackingSeries = std::map<int32_t, AnnotationRecords::OnionPointSeries>;
using DrawingPoints = std::vector<AnnotationRecords::DrawingNode>;
using Labels = std::vector<AnnotationRecords::PlacedLabelInfo>;
// Mask id, then the texel (its colour).
using MaskTexels = std::vector<std::pair<uint16_t, uint32_t>>;
using Cutplanes = std::vector<glm::vec4>;

// The encoded size of each value, which a section setter knows before it writes.
VE_API uint64_t EncodedSize(const String& value);
VE_API uint64_t EncodedSize(const StringList& value);
VE_API uint64_t EncodedSize(const CountingPoints& value);
VE_API uint64_t EncodedSize(const CountingPointColorMap& value);
VE_API uint64_t EncodedSize(const ArrowDecorations& value);
VE_API uint64_t EncodedSize(const BoxDecorations& value);
VE_API uint64_t EncodedSize(const WhiteboardStrokes& value);
VE_API uint64_t EncodedSize(const AngleMeasurements& value);
VE_API uint64_t EncodedSize(const LengthMeasurements& value);
VE_API uint64_t EncodedSize(const SurfaceTagOpacities& value);
VE_API uint64_t EncodedSize(const MaskStrokes& value);
VE_API uint64_t EncodedSize(const TransferFunctionColors& value);
VE_API uint64_t EncodedSize(const TransferFunctionOpacity& value);
VE_API uint64_t EncodedSize(const MeshTransforms& value);
VE_API uint64_t EncodedSize(const Raster& value);
VE_API uint64_t EncodedSize(const MultiTrackingSeries& value);
VE_API uint64_t EncodedSize(const DrawingPoints& value);
VE_API uint64_t EncodedSize(const Labels& value);
VE_API uint64_t EncodedSize(const MaskTexels& value);
} // namespace StateSync

namespace QeSerialisation
{
inline void Serialise(Serialiser& s, MaskStroke& value)
{
    Serialise(s, value.position);
    Serialise(s, value.radius);
    Serialise(s, value.flags);
    Serialise(s, value.cubeRotation);
}

inline void Serialise(Serialiser& s, WhiteboardStroke& value)
{
    Serialise(s, value.point1);
    Serialise(s, value.point2);
    Serialise(s, value.color);
    Serialise(s, value.radius);
}

// The confetti pair of the fixed-size messages: an f64 time, then a flag.
inline void Serialise(Serialiser& s, std::pair<double, bool>& value)
{
    Serialise(s, value.first);
    Serialise(s, value.second);
}
} // namespace QeSerialisation
