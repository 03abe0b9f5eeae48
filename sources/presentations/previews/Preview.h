#pragma once
#include "common/Result.h"
#include "common/VeApi.h"
#include "foundation/voxels/raster/Raster.h"
#include "qeframework/qetexture/Texture.h"

#include <glm/glm.hpp>
#include <vector>

class PreviewServices;

// A source of the podium's clickable thumbnail panels in the image render. The application
// updates the current preview once per frame; it rebuilds its panels when it is shown and
// marked for a refresh. Panels and textures are made on the thread that owns the GL context.
class VE_API Preview
{
public:
    Preview() = default;
    virtual ~Preview();
    Preview(const Preview&) = delete;
    Preview& operator=(const Preview&) = delete;

    void SetServices(PreviewServices* services) { m_services = services; }
    void SetIsShown(bool shown) { m_isShown = shown; }
    bool GetIsShown() const { return m_isShown; }
    void SetNeedsRefresh(bool refresh) { m_needsRefresh = refresh; }
    bool GetNeedsRefresh() const { return m_needsRefresh; }

    virtual void Next() {}
    virtual void Previous() {}
    virtual void Refresh() = 0;
    // Refreshes when shown and marked.
    virtual void Update();
    virtual void Load() { Refresh(); }
    virtual bool IsReady() const { return true; }

    // One texture and one panel size per item of the last refresh.
    const std::vector<Qe::TexturePtr>& GetTextures() const { return m_textures; }
    const std::vector<glm::vec2>& GetSizes() const { return m_sizes; }

    // Fills the bound 2-D texture with an 8-bit picture of one, three or four channels
    // (the colour ones as sRGB), nearest filtered and clamped; other types are refused
    // with the reason, the texture unchanged.
    static Ve::Status UploadPicture(const Raster& picture);

protected:
    PreviewServices* m_services = nullptr;
    bool m_isShown = false;
    bool m_needsRefresh = false;
    std::vector<Qe::TexturePtr> m_textures;
    std::vector<glm::vec2> m_sizes;
};
