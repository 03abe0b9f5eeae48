#pragma once
#include "qeframework/qetextengine/TextEngine.h"

#include <cstdint>
#include <vector>

// Maps code points to (glyph index, font id): the variant of bold and italic in the primary
// family, else the first family that has the glyph, else glyph 0 (the missing-glyph
// symbol) of font 0. Keeps its working vectors between calls.
class TextShaper
{
public:
    struct Entry
    {
        uint32_t codePoint = 0;
        uint32_t glyphIndex = 0;
        int32_t fontId = 0;
    };

    TextShaper(const std::vector<FontFamily>& families, int32_t primaryFamily)
        : m_families(families), m_primaryFamily(primaryFamily)
    {
    }

    // The variant actually used in a family for the wanted one (its first face in variant
    // order when the wanted one is missing); -1 when the family has no face.
    static int32_t VariantOf(const FontFamily& family, int32_t wanted);
    Entry Resolve(uint32_t codePoint, bool bold, bool italic) const;
    const std::vector<Entry>& Shape(const uint32_t* codePoints, size_t count, bool bold,
                                    bool italic);

private:
    const std::vector<FontFamily>& m_families;
    int32_t m_primaryFamily;
    std::vector<Entry> m_entries;
};
