#pragma once
#include "common/VeApi.h"

#include <cstddef>
#include <cstdint>
#include <string>

class GeometryRenderer;

// The user-geometry text (see UserGeometrySync.h) without the session: the encoder of
// vertex items and the decoder every received text goes through, with bytes and a size so
// that a fuzzer reaches the same path as peers' texts.
namespace UserGeometryText
{
struct DecodeResult
{
    // Vertex items added to the renderer.
    size_t vertices = 0;
    // Groups whose vertices ended at a damaged item.
    size_t damagedGroups = 0;
    // Vertices of a kind none of the four, dropped at the end.
    size_t droppedVertices = 0;
    // The text exceeded the limit and was not read.
    bool tooLong = false;
};

// Appends one item "%.3f,%.3f,%.3f,%.3f,%d,%d,%d,%d;" for every vertex of the renderer
// from `first` to its end.
VE_API void EncodeVertices(const GeometryRenderer& renderer, int32_t first, std::string& out);
// Adds the text's vertices to the renderer and emits each group by its kind.
VE_API DecodeResult Decode(const uint8_t* data, size_t size, GeometryRenderer& renderer,
                           size_t maxBytes);
} // namespace UserGeometryText
