#pragma once
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qematerials/Material.h"
#include "qeframework/qetexture/Texture.h"

// The picture an element of the main menu shows: the first texture of its material.
namespace MainMenuElements
{
inline Qe::TexturePtr FirstTexture(GuiElement* element)
{
    if (!element)
        return nullptr;
    const MaterialPtr& material = element->GetRenderProxy().GetMaterial();
    return material && !material->m_textures.empty() ? material->m_textures[0] : nullptr;
}

inline void SetFirstTexture(GuiElement* element, const Qe::TexturePtr& texture)
{
    if (!element || !texture)
        return;
    const MaterialPtr& material = element->GetRenderProxy().GetMaterial();
    if (!material)
        return;
    if (material->m_textures.empty())
        material->m_textures.push_back(texture);
    else
        material->m_textures[0] = texture;
}
} // namespace MainMenuElements
