#include "qeframework/qetextengine/detail/TextShaper.h"

#include <ft2build.h>
#include FT_FREETYPE_H

int32_t TextShaper::VariantOf(const FontFamily& family, int32_t wanted)
{
    if (family.faces[size_t(wanted)])
        return wanted;
    for (int32_t v = 0; v < 4; ++v)
        if (family.faces[size_t(v)])
            return v;
    return -1;
}

TextShaper::Entry TextShaper::Resolve(uint32_t codePoint, bool bold, bool italic) const
{
    Entry entry;
    entry.codePoint = codePoint;
    const int32_t wanted = (bold ? 1 : 0) + (italic ? 2 : 0);
    if (m_families.empty())
        return entry;
    const int32_t primary = m_primaryFamily;
    const FontFamily& primaryFamily = m_families[size_t(primary)];
    const int32_t primaryVariant = VariantOf(primaryFamily, wanted);
    FT_Face primaryFace =
        primaryVariant >= 0 ? primaryFamily.faces[size_t(primaryVariant)] : nullptr;
    if (primaryFace)
    {
        entry.glyphIndex = FT_Get_Char_Index(primaryFace, codePoint);
        entry.fontId = primary * 4 + primaryVariant;
        if (entry.glyphIndex != 0)
            return entry;
    }
    for (size_t f = 0; f < m_families.size(); ++f)
    {
        const int32_t variant = VariantOf(m_families[f], wanted);
        if (variant < 0)
            continue;
        FT_Face face = m_families[f].faces[size_t(variant)];
        if (face == primaryFace)
            continue;
        if (const FT_UInt index = FT_Get_Char_Index(face, codePoint); index != 0)
        {
            entry.glyphIndex = index;
            entry.fontId = int32_t(f) * 4 + variant;
            return entry;
        }
    }
    entry.glyphIndex = 0;
    entry.fontId = 0;
    return entry;
}

const std::vector<TextShaper::Entry>& TextShaper::Shape(const uint32_t* codePoints, size_t count,
                                                        bool bold, bool italic)
{
    m_entries.clear();
    for (size_t i = 0; i < count; ++i)
        m_entries.push_back(Resolve(codePoints[i], bold, italic));
    return m_entries;
}
