#pragma once
#include "qeframework/qefilesystem/file/QeSerialisation.h"

#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <map>
#include <memory>
#include <string>
#include <vector>

class InteractiveObject;

// The annotation records a project's metadata store carries, in the byte forms the
// store, the world state and the narration files share. They are defined here, with
// the storage that persists them, so that the record helpers of DBHelpers.h need no
// annotation manager; each manager names its own record after this one (for example
// `using ColorPoint = AnnotationRecords::ColorPoint;` inside CountingPointManager).
//
// Every form is the framework's binary serialisation: int32 and float32
// little-endian, no padding, no type tags; a list is an int32 count and its elements.
namespace AnnotationRecords
{
// One counting point, 20 bytes: position x, y, z, colour index, unique id.
struct ColorPoint
{
    glm::vec3 position{0.0f};
    int32_t color = 0;
    int32_t uniqueID = 0;
};

// A decoration arrow, 88 bytes: a (4 floats), b (4 floats), threshold_along (2
// floats), color (4 ints), alternativeColor (4 ints), length, aRadius, bRadius
// (floats), id (int). isSelected is not stored.
struct Arrow
{
    glm::vec4 a{0.0f};
    glm::vec4 b{0.0f};
    glm::vec2 threshold_along{0.0f};
    glm::ivec4 color{0};
    glm::ivec4 alternativeColor{0};
    float length = 0.0f;
    float aRadius = 0.0f;
    float bRadius = 0.0f;
    bool isSelected = false;
    int32_t id = 0;
};

// A decoration box, 72 bytes: min (4 floats), max (4 floats), color (4 ints),
// alternativeColor (4 ints), edgeRadius (float), id (int). isSelected is not stored.
struct Box
{
    glm::vec4 min{0.0f};
    glm::vec4 max{0.0f};
    glm::ivec4 color{0};
    glm::ivec4 alternativeColor{0};
    float edgeRadius = 0.0f;
    bool isSelected = false;
    int32_t id = 0;
};

// One point of a distance measurement, 20 bytes (5 floats): position x, y, z, the
// length of the segment ending here, the length up to and including it.
struct Anchor
{
    glm::vec3 position{0.0f};
    float segmentLength = 0.0f;
    float cumulativeLength = 0.0f;
};

// One angle measurement, 40 bytes (10 floats): the vertex, the two end points, the
// angle at the vertex in degrees.
struct AngleAnchor
{
    glm::vec3 position{0.0f};
    glm::vec3 ref1{0.0f};
    glm::vec3 ref2{0.0f};
    float angle = 0.0f;
};

// One placed label: its anchor, its text (also the key of its texture) and its size
// factor. Shared as position, text (int32 length and bytes), scale.
struct PlacedLabelInfo
{
    glm::vec3 position{0.0f};
    std::string text;
    float scale = 0.0f;
};

// One point event of a drawing stroke, 50 bytes when shared (the two bytes after strokeId
// are padding in memory only): position, direction (the brush orientation), colour (0-255
// per component), width (for an erase, its radius), strokeId, action (1 add a point, 2
// erase strokes near position, 3 clear the sender's drawing), brushMode (0 plane, 1 cube).
struct DrawingNode
{
    glm::vec3 position{0.0f};
    glm::vec3 direction{0.0f};
    glm::vec3 color{0.0f};
    float width = 0.0f;
    uint16_t strokeId = 0;
    int32_t action = 0;
    int32_t brushMode = 0;
};

// One tracked object of onion tracking, which the manager names
// `OnionTrackingManager::OnionPointSeries`: its positions by frame, its grab handle in the
// object scene, its colour (0-255 per component) and whether the handle waits to be moved
// to the current frame. The store and the world state carry the colour, then the
// positions; the handle and the flag stay local (null and false when read).
struct OnionPointSeries
{
    std::map<int32_t, glm::vec3> m_framePositions;
    std::shared_ptr<InteractiveObject> m_grabHandle;
    glm::ivec3 m_color{0};
    bool m_isGrabHandleDirty = false;
};

// The record of one proofreading session of a count: 8 int32, 15 float32, the
// visited regions (list of int32), the region origins (list of vec3), the time per
// region (map int -> float) and the count per region (map int -> int), in that
// order. The empty record is all zeros and empty containers.
struct ProofSession
{
    int32_t regionsProofed = 0;
    int32_t totalRegions = 0;
    int32_t additions = 0;
    int32_t deletions = 0;
    int32_t currentRegion = 0;
    int32_t stride = 0;
    int32_t originalCount = 0;
    int32_t finalCount = 0;
    float predictedCount = 0.0f;
    float proofreadTime = 0.0f;
    float percentProofed = 0.0f;
    float sampleMean = 0.0f;
    float sampleStdDev = 0.0f;
    float marginOfError = 0.0f;
    glm::vec3 regionSize{0.0f};
    glm::vec3 boxMin{0.0f};
    glm::vec3 boxMax{0.0f};
    std::vector<int32_t> visitedRegions;
    std::vector<glm::vec3> regionOrigins;
    std::map<int, float> regionTime;
    std::map<int, int> regionCount;
};
} // namespace AnnotationRecords

namespace QeSerialisation
{
inline void Serialise(Serialiser& s, AnnotationRecords::ColorPoint& value)
{
    Serialise(s, value.position);
    Serialise(s, value.color);
    Serialise(s, value.uniqueID);
}

// Fields a form does not carry read back at their defaults, also into a record that held
// other values (a list read in place).
inline void Serialise(Serialiser& s, AnnotationRecords::Arrow& value)
{
    if (s.m_reading)
        value.isSelected = false;
    Serialise(s, value.a);
    Serialise(s, value.b);
    Serialise(s, value.threshold_along);
    Serialise(s, value.color);
    Serialise(s, value.alternativeColor);
    Serialise(s, value.length);
    Serialise(s, value.aRadius);
    Serialise(s, value.bRadius);
    Serialise(s, value.id);
}

inline void Serialise(Serialiser& s, AnnotationRecords::Box& value)
{
    if (s.m_reading)
        value.isSelected = false;
    Serialise(s, value.min);
    Serialise(s, value.max);
    Serialise(s, value.color);
    Serialise(s, value.alternativeColor);
    Serialise(s, value.edgeRadius);
    Serialise(s, value.id);
}

inline void Serialise(Serialiser& s, AnnotationRecords::Anchor& value)
{
    Serialise(s, value.position);
    Serialise(s, value.segmentLength);
    Serialise(s, value.cumulativeLength);
}

inline void Serialise(Serialiser& s, AnnotationRecords::AngleAnchor& value)
{
    Serialise(s, value.position);
    Serialise(s, value.ref1);
    Serialise(s, value.ref2);
    Serialise(s, value.angle);
}

inline void Serialise(Serialiser& s, AnnotationRecords::PlacedLabelInfo& value)
{
    Serialise(s, value.position);
    Serialise(s, value.text);
    Serialise(s, value.scale);
}

inline void Serialise(Serialiser& s, AnnotationRecords::DrawingNode& value)
{
    Serialise(s, value.position);
    Serialise(s, value.direction);
    Serialise(s, value.color);
    Serialise(s, value.width);
    Serialise(s, value.strokeId);
    Serialise(s, value.action);
    Serialise(s, value.brushMode);
}

inline void Serialise(Serialiser& s, AnnotationRecords::OnionPointSeries& value)
{
    if (s.m_reading)
    {
        value.m_grabHandle.reset();
        value.m_isGrabHandleDirty = false;
    }
    Serialise(s, value.m_color);
    Serialise(s, value.m_framePositions);
}

inline void Serialise(Serialiser& s, AnnotationRecords::ProofSession& value)
{
    Serialise(s, value.regionsProofed);
    Serialise(s, value.totalRegions);
    Serialise(s, value.additions);
    Serialise(s, value.deletions);
    Serialise(s, value.currentRegion);
    Serialise(s, value.stride);
    Serialise(s, value.originalCount);
    Serialise(s, value.finalCount);
    Serialise(s, value.predictedCount);
    Serialise(s, value.proofreadTime);
    Serialise(s, value.percentProofed);
    Serialise(s, value.sampleMean);
    Serialise(s, value.sampleStdDev);
    Serialise(s, value.marginOfError);
    Serialise(s, value.regionSize);
    Serialise(s, value.boxMin);
    Serialise(s, value.boxMax);
    Serialise(s, value.visitedRegions);
    Serialise(s, value.regionOrigins);
    Serialise(s, value.regionTime);
    Serialise(s, value.regionCount);
}
} // namespace QeSerialisation
