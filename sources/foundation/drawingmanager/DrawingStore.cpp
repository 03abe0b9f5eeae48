#include "foundation/drawingmanager/detail/DrawingStore.h"

#include "projectfileio/DBAccessor.h"

#include <cstring>

namespace DrawingStore
{
namespace
{
constexpr size_t kNodeBytes = 50;

struct Reader
{
    const std::string& bytes;
    size_t at = 0;

    size_t Left() const { return bytes.size() - at; }
    template <typename T> T Take()
    {
        T value;
        std::memcpy(&value, bytes.data() + at, sizeof value);
        at += sizeof value;
        return value;
    }
    glm::vec3 TakeVec3()
    {
        const float x = Take<float>(), y = Take<float>(), z = Take<float>();
        return {x, y, z};
    }
};
} // namespace

std::vector<Stroke> Decode(const std::string& bytes, std::string* problem)
{
    problem->clear();
    std::vector<Stroke> drawing;
    Reader in{bytes};
    if (in.Left() < 4)
    {
        *problem = "it has no stroke count";
        return drawing;
    }
    const int32_t strokes = in.Take<int32_t>();
    if (strokes < 0)
    {
        *problem = "its stroke count is negative";
        return drawing;
    }
    for (int32_t s = 0; s < strokes; ++s)
    {
        const int32_t nodes = in.Left() >= 4 ? in.Take<int32_t>() : -1;
        if (nodes < 0 || size_t(nodes) > in.Left() / kNodeBytes)
        {
            *problem = "stroke " + std::to_string(s + 1) + " of " + std::to_string(strokes) +
                       " is cut short";
            return drawing;
        }
        Stroke stroke(static_cast<size_t>(nodes));
        for (AnnotationRecords::DrawingNode& node : stroke)
        {
            node.position = in.TakeVec3();
            node.direction = in.TakeVec3();
            node.color = in.TakeVec3();
            node.width = in.Take<float>();
            node.strokeId = in.Take<uint16_t>();
            node.action = in.Take<int32_t>();
            node.brushMode = in.Take<int32_t>();
        }
        // A stroke is never empty: one without nodes is no stroke.
        if (!stroke.empty())
            drawing.push_back(std::move(stroke));
    }
    if (in.Left() != 0)
        *problem = std::to_string(in.Left()) + " bytes follow the last stroke";
    return drawing;
}

std::string Encode(const std::vector<Stroke>& drawing)
{
    return ProjectIO::DBAccessor::Encode(drawing);
}
} // namespace DrawingStore
