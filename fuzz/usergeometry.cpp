// A user-geometry text from another participant, redrawn into a renderer as each frame
// redraws peers' texts: damaged items end their group, oversized texts are skipped, and
// the renderer never holds more vertices than the text has items.
#include "geometryrenderer/GeometryRenderer.h"
#include "geometryrenderer/UserGeometryText.h"

#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    GeometryRenderer renderer;
    const UserGeometryText::DecodeResult result =
        UserGeometryText::Decode(data, size, renderer, 1u << 16);
    const size_t items = size_t(std::count(data, data + size, uint8_t(';')));
    if (renderer.GetVertices().size() > items || result.vertices > items)
        std::abort();
    if (result.tooLong && !renderer.GetVertices().empty())
        std::abort();
    // What was read writes as text again, and that text reads back as many vertices.
    std::string text;
    UserGeometryText::EncodeVertices(renderer, 0, text);
    text += "p:";
    GeometryRenderer again;
    UserGeometryText::Decode(reinterpret_cast<const uint8_t*>(text.data()), text.size(), again,
                             1u << 20);
    if (again.GetVertices().size() != size_t(std::count(text.begin(), text.end(), ';')))
        std::abort();
    return 0;
}
