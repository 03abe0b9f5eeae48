#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "foundation/voxels/renderschemes/detail/PaletteImages.h"
#include "logging/Print.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qetexture/FBO.h"

Qe::TexturePtr RenderSchemes::GetCurrentPalette() const
{
    const auto found = m_palettes.find(m_currentPaletteID);
    return found == m_palettes.end() ? nullptr : found->second;
}

int RenderSchemes::GetCurrentPaletteIDint() const
{
    for (const auto& [number, id] : m_oldPalettes)
    {
        if (id == m_currentPaletteID)
            return number;
    }
    return 0;
}

bool RenderSchemes::HasPalette(const std::string& id) const
{
    return m_palettes.count(id) != 0;
}

void RenderSchemes::SetCurrentPalette(int number)
{
    if (number < 0)
        return;
    const auto old = m_oldPalettes.find(number);
    if (old == m_oldPalettes.end() || !m_palettes.count(old->second))
        return;
    m_currentPaletteID = old->second;
}

void RenderSchemes::SetCurrentPalette(const std::string& id)
{
    m_currentPaletteID = id;
    const auto raster = m_paletteRasters.find(id);
    m_currentPaletteRaster = raster == m_paletteRasters.end() ? Raster() : raster->second;
}

void RenderSchemes::NextPalette()
{
    auto current = m_palettes.find(m_currentPaletteID);
    if (current == m_palettes.end())
        return;
    ++current;
    m_currentPaletteID = current == m_palettes.end() ? m_palettes.begin()->first : current->first;
}

void RenderSchemes::PreviousePalette()
{
    auto current = m_palettes.find(m_currentPaletteID);
    if (current == m_palettes.end())
        return;
    m_currentPaletteID =
        current == m_palettes.begin() ? m_palettes.rbegin()->first : std::prev(current)->first;
}

void RenderSchemes::AddPalette(const std::string& id, const Raster& raster)
{
    // Palettes arrive from peers and hosts: only colour images of a table's size pass.
    const glm::ivec3 size = raster.GetSize();
    const Raster::DataType type = raster.GetDataType();
    if (!raster.Valid() || (type != Raster::RGB8 && type != Raster::RGBA8) || size.z != 1 ||
        !PaletteImages::IsUsableSize(uint64_t(size.x), uint64_t(size.y)) || id.empty())
    {
        VE_LOG_WARNING("RenderSchemes: palette \"%s\" refused: not an RGB8 or RGBA8 image of a "
                       "usable size",
                       id.c_str());
        return;
    }
    // Made on first use, so that a project's schemes exist before any GL work.
    if (!m_paletteFBO)
    {
        m_paletteFBO = std::make_shared<Qe::FBO>();
        m_paletteFBO->Init(size.x, size.y, false, true, false, true);
    }
    m_paletteFBO->Resize(size.x, size.y);
    const Qe::TexturePtr& texture = m_paletteFBO->GetColorTexture();
    if (!texture)
        return;
    auto& gl = OpenGL::Get();
    const bool rgb = type == Raster::RGB8;
    texture->Bind(0);
    GLint alignment = 4;
    gl.GetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4); // raster rows are padded to 4 bytes
    gl.TexImage2D(GL_TEXTURE_2D, 0, rgb ? GL_RGB8 : GL_RGBA8, size.x, size.y, 0,
                  rgb ? GL_RGB : GL_RGBA, GL_UNSIGNED_BYTE, raster.GetData());
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    texture->Unbind();
    texture->m_width = uint32_t(size.x);
    texture->m_height = uint32_t(size.y);

    m_currentPaletteID = id;
    m_currentPaletteRaster = raster;
    // Only an entry that AddPalette made goes: a shared palette whose pixels equal a
    // built-in one must not take the built-in palette with it.
    const auto added = m_palettes.find(m_addedPaletteID);
    if (added != m_palettes.end() && added->second == texture)
        m_palettes.erase(added);
    m_palettes.emplace(id, texture);
    m_addedPaletteID = id;
}

void RenderSchemes::ApplyCurrentPalette()
{
    if (m_currentPaletteID == k_transferFunctionPaletteID)
    {
        m_transferFunction.Apply();
        return;
    }
    if (m_currentPaletteID.empty())
        return;
    const Qe::TexturePtr texture = GetCurrentPalette();
    if (!texture)
        return; // an id without a palette binds nothing
    auto& gl = OpenGL::Get();
    texture->Bind(5);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.ActiveTexture(GL_TEXTURE0);
}

void RenderSchemes::ReadBackCurrentPalette()
{
    m_currentPaletteRaster = PaletteImages::ReadBack(GetCurrentPalette());
}
