#pragma once
#include "common/Result.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The node tree of a binary FBX file: records of a name, typed properties and nested
// records. Properties point into the caller's bytes, which must outlive the tree; arrays
// are decoded (and inflated) only when asked for.
namespace Platform::Fbx
{
struct Property
{
    // 'Y' int16, 'C' bool, 'I' int32, 'F' float, 'D' double, 'L' int64, 'S' string,
    // 'R' raw bytes; arrays 'f', 'd', 'l', 'i', 'b', 'c'.
    char type = 0;
    // Scalars: the value's bytes; 'S' and 'R': the bytes after the length; arrays: the
    // stored payload, deflated when encoding is 1.
    const uint8_t* data = nullptr;
    size_t size = 0;
    uint32_t count = 0;
    uint32_t encoding = 0;
};

struct Node
{
    std::string name;
    std::vector<Property> properties;
    std::vector<Node> children;

    // The first child of that name, or null.
    const Node* Child(std::string_view childName) const;
    // The property's text ('S'), or empty when it is missing or of another type.
    std::string_view String(size_t property) const;
    // The property as a whole number ('Y', 'C', 'I', 'L'), or fallback.
    int64_t Integer(size_t property, int64_t fallback) const;
    // The property as a number ('F', 'D' or a whole number), or fallback.
    double Number(size_t property, double fallback) const;
};

// The top-level records of a binary FBX file. Refused with the reason when the header is
// not FBX's, a record's offsets pass its parent or the file, or the records nest deeper
// than any scene does.
Ve::Result<std::vector<Node>> ParseBinary(const uint8_t* data, size_t size);

// An array property ('d' or 'f') as doubles, and ('i' or 'l') as 32-bit integers: refused
// when it is of another type, does not inflate to its count or claims more elements than
// its stored bytes can hold.
Ve::Result<std::vector<double>> Doubles(const Property& property);
Ve::Result<std::vector<int32_t>> Integers(const Property& property);
} // namespace Platform::Fbx
