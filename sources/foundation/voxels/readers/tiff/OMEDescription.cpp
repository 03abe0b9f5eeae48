#include "foundation/voxels/readers/tiff/detail/OMEDescription.h"

#include <cmath>
#include <cstring>
#include <pugixml.hpp>

namespace TIFFDetail
{
namespace
{
// Elements may carry a namespace prefix ("ome:Pixels").
bool IsNamed(const pugi::xml_node& node, const char* name)
{
    const char* full = node.name();
    const char* colon = std::strrchr(full, ':');
    return std::strcmp(colon ? colon + 1 : full, name) == 0;
}

pugi::xml_node FindFirst(const pugi::xml_node& root, const char* name)
{
    for (pugi::xml_node node = root.first_child(); node; node = node.next_sibling())
    {
        if (node.type() != pugi::node_element)
        {
            continue;
        }
        if (IsNamed(node, name))
        {
            return node;
        }
        if (pugi::xml_node found = FindFirst(node, name))
        {
            return found;
        }
    }
    return {};
}
} // namespace

OMEPhysicalSize ParseOMEPhysicalSize(const std::string& text)
{
    OMEPhysicalSize result;
    if (text.find("<OME") == std::string::npos && text.find(":OME") == std::string::npos)
    {
        return result;
    }
    pugi::xml_document document;
    if (!document.load_buffer(text.data(), text.size()))
    {
        return result;
    }
    const pugi::xml_node pixels = FindFirst(document, "Pixels");
    if (!pixels)
    {
        return result;
    }
    result.present = true;
    static const char* const kSizes[3] = {"PhysicalSizeX", "PhysicalSizeY", "PhysicalSizeZ"};
    static const char* const kUnits[3] = {"PhysicalSizeXUnit", "PhysicalSizeYUnit",
                                          "PhysicalSizeZUnit"};
    for (int axis = 0; axis < 3; ++axis)
    {
        const double size = pixels.attribute(kSizes[axis]).as_double(0.0);
        result.size[axis] = std::isfinite(size) && size > 0.0 ? size : 0.0;
        result.unit[axis] = pixels.attribute(kUnits[axis]).as_string("\xC2\xB5m");
    }
    return result;
}
} // namespace TIFFDetail
