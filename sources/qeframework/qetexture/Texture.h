#pragma once
#include "common/VeApi.h"

#include <cstdint>
#include <memory>

namespace Qe
{
class Texture;
using TexturePtr = std::shared_ptr<Texture>;

// One OpenGL texture object, shared by its users; the GL texture goes with the last
// of them. Binding records the unit so that unbinding clears the same one. Used on
// the thread that owns the GL context.
class VE_API Texture
{
public:
    // A texture with a freshly generated GL name, not a cube map.
    static TexturePtr Create();
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // Activates GL_TEXTURE0 + unit and binds to GL_TEXTURE_2D (GL_TEXTURE_CUBE_MAP for
    // a cube map).
    void Bind(int unit);
    // Binds 0 to the same target on the unit of the last bind.
    void Unbind();
    // The same pair for GL_TEXTURE_2D_MULTISAMPLE and for GL_TEXTURE_3D.
    void BindMultisample(int unit);
    void UnbindMultisample();
    void Bind3D(int unit);
    void Unbind3D();

    uint32_t GetId() const { return m_id; }
    bool IsCubeMap() const { return m_isCubeMap; }
    void SetCubeMap(bool cubeMap) { m_isCubeMap = cubeMap; }
    int GetUnit() const { return m_unit; }

    // What a PVR file said of the texture (see PVRReader.h); zero for textures filled by
    // other code. The pixel format's low half is the compressed-format number when the
    // high half (the channel layout) is 0.
    uint32_t m_pixelFormat = 0;
    uint32_t m_channelLayout = 0;
    uint32_t m_colourSpace = 0;
    uint32_t m_height = 0;
    uint32_t m_width = 0;
    uint32_t m_mipCount = 0;

private:
    Texture() = default;
    unsigned Target() const;
    void BindTo(unsigned target, int unit);
    void UnbindFrom(unsigned target);

    bool m_isCubeMap = false;
    uint32_t m_id = ~0u; // all bits set until generated
    int32_t m_unit = 0;
};
} // namespace Qe
