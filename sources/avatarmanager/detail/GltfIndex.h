#pragma once
#include <tiny_gltf.h>

#include <cstdint>
#include <cstring>

namespace Avatar::Detail
{
// An index of a glTF accessor at p: one byte for the byte types, two for the short types,
// four for the others (the model checks keep index types unsigned).
inline uint32_t ReadIndex(const uint8_t* p, int type)
{
    switch (type)
    {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return *p;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
    {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    default:
    {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    }
}
} // namespace Avatar::Detail
