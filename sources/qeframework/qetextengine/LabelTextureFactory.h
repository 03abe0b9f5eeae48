#pragma once
#include "common/VeApi.h"
#include "qeframework/qetexture/FBO.h"
#include "qeframework/qetexture/Texture.h"

#include <cstdint>
#include <deque>
#include <glm/glm.hpp>
#include <map>
#include <string>

// Short texts rendered once into textures and handed out again for the same text: HUD
// notices, labels in the volume, captions of tools. The cache is keyed by the text alone
// (colours, style, size and flag of a later request do not matter) and keeps the 100 most
// recently added textures; a texture dropped from it lives on while a caller holds it.
// Init once a GL context exists; GL thread only.
class VE_API LabelTextureFactory
{
public:
    static constexpr size_t kCapacity = 100;

    LabelTextureFactory() = default;
    LabelTextureFactory(const LabelTextureFactory&) = delete;
    LabelTextureFactory& operator=(const LabelTextureFactory&) = delete;

    void Init();

    // The texture of the text: an RGBA8 texture of *size pixels, cleared to the background
    // colour, with the text centred in the colour (components 0-255) and font style at
    // 72 DPI. localCodePage: the text is in the process's multibyte encoding, else UTF-8.
    // A size without pixels gives a null texture (reported).
    Qe::TexturePtr GetLabelTexture(const std::string& text, const glm::vec4& textColor,
                                   const glm::vec4& backgroundColor, int32_t fontStyle,
                                   const glm::ivec2* size, bool localCodePage);

    size_t GetCachedCount() const { return m_cache.size(); }

private:
    Qe::TexturePtr Render(const std::string& text, const glm::vec4& textColor,
                          const glm::vec4& backgroundColor, int32_t fontStyle,
                          const glm::ivec2& size, bool localCodePage);

    std::map<std::string, Qe::TexturePtr> m_cache;
    std::deque<std::map<std::string, Qe::TexturePtr>::iterator> m_order;
    Qe::FBO m_renderTarget;
};
