#include "geometryrenderer/UserGeometryText.h"

#include "geometryrenderer/GeometryRenderer.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <vector>

namespace
{
// printf's "%.3f" of the float promoted to double, in the C locale.
void AppendFixed3(std::string& out, float value)
{
    char buffer[400];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, double(value), std::chars_format::fixed, 3);
    if (error == std::errc())
        out.append(buffer, end);
    else
        out.append("0.000");
}

void AppendInt(std::string& out, int value)
{
    char buffer[16];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, error == std::errc() ? end : buffer);
}

// The whole field as one number, or nothing.
template <typename T> bool ParseField(std::string_view field, T& value)
{
    if (field.empty())
        return false;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    return error == std::errc() && end == field.data() + field.size();
}

bool ParseVertex(std::string_view item, GeometryRenderer::Vertex& vertex, glm::ivec4& rgba)
{
    std::string_view fields[8];
    size_t count = 0;
    size_t start = 0;
    while (true)
    {
        const size_t comma = item.find(',', start);
        if (count == 8)
            return false;
        fields[count++] =
            item.substr(start, comma == std::string_view::npos ? comma : comma - start);
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    if (count != 8)
        return false;
    float* coordinates[4] = {&vertex.position.x, &vertex.position.y, &vertex.position.z,
                             &vertex.size};
    for (size_t i = 0; i < 4; ++i)
        if (!ParseField(fields[i], *coordinates[i]))
            return false;
    for (size_t i = 0; i < 4; ++i)
        if (!ParseField(fields[4 + i], rgba[int(i)]))
            return false;
    return true;
}

void Emit(GeometryRenderer& renderer, std::string_view kind)
{
    if (kind == "l")
        renderer.EmitLines();
    else if (kind == "p")
        renderer.EmitPoints();
    else if (kind == "c")
        renderer.EmitCylinders();
    else if (kind == "s")
        renderer.EmitSWCSpheres();
}
} // namespace

namespace UserGeometryText
{
void EncodeVertices(const GeometryRenderer& renderer, int32_t first, std::string& out)
{
    const std::vector<GeometryRenderer::Vertex>& vertices = renderer.GetVertices();
    for (size_t i = size_t(std::max(first, 0)); i < vertices.size(); ++i)
    {
        const GeometryRenderer::Vertex& v = vertices[i];
        for (float value : {v.position.x, v.position.y, v.position.z, v.size})
        {
            AppendFixed3(out, value);
            out.push_back(',');
        }
        for (int c = 0; c < 4; ++c)
        {
            AppendInt(out, int(v.rgba[c]));
            out.push_back(c < 3 ? ',' : ';');
        }
    }
}

DecodeResult Decode(const uint8_t* data, size_t size, GeometryRenderer& renderer, size_t maxBytes)
{
    DecodeResult result;
    if (size > maxBytes)
    {
        result.tooLong = true;
        return result;
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Vertices of groups whose kind is none of the four wait here for the next group that
    // emits, as they would wait in the renderer; what still waits at the end is dropped.
    struct Waiting
    {
        glm::vec3 position;
        float size;
        glm::ivec4 rgba;
    };
    std::vector<Waiting> waiting;
    size_t groupStart = 0;
    while (groupStart < text.size())
    {
        size_t groupEnd = text.find(':', groupStart);
        if (groupEnd == std::string_view::npos)
            groupEnd = text.size();
        const std::string_view group = text.substr(groupStart, groupEnd - groupStart);
        groupStart = groupEnd + 1;
        if (group.empty())
            continue;
        const size_t keyStart = group.rfind(';');
        const std::string_view kind =
            keyStart == std::string_view::npos ? group : group.substr(keyStart + 1);
        const std::string_view items =
            keyStart == std::string_view::npos ? std::string_view() : group.substr(0, keyStart);
        // Every item before the kind is a vertex, an empty one too.
        for (size_t itemStart = 0; keyStart != std::string_view::npos;)
        {
            size_t itemEnd = items.find(';', itemStart);
            if (itemEnd == std::string_view::npos)
                itemEnd = items.size();
            GeometryRenderer::Vertex vertex;
            glm::ivec4 rgba(0);
            if (!ParseVertex(items.substr(itemStart, itemEnd - itemStart), vertex, rgba))
            {
                ++result.damagedGroups;
                break;
            }
            waiting.push_back({vertex.position, vertex.size, rgba});
            ++result.vertices;
            if (itemEnd == items.size())
                break;
            itemStart = itemEnd + 1;
        }
        if (kind == "l" || kind == "p" || kind == "c" || kind == "s")
        {
            for (const Waiting& w : waiting)
                renderer.AddVertex(w.position, w.size, w.rgba);
            waiting.clear();
            Emit(renderer, kind);
        }
    }
    result.droppedVertices = waiting.size();
    return result;
}
} // namespace UserGeometryText
