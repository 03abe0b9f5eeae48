#include "presentations/previews/PresentationPreview.h"

#include "logging/Print.h"
#include "narration/NarrationPlayer.h"
#include "presentations/PresentationManager.h"
#include "presentations/previews/PreviewServices.h"
#include "presentations/previews/detail/PressablePanel.h"
#include "qeframework/qetexture/TextureManager.h"
#include "studio/ImageRender.h"

#include <memory>

void PresentationPreview::Refresh()
{
    m_needsRefresh = false;
    ImageRender* render = m_services ? m_services->GetImageRender() : nullptr;
    PresentationManager* presentations =
        m_services ? m_services->GetPresentationManager() : nullptr;
    if (!render || !presentations)
        return;
    const PresentationFile presentation = presentations->GetCurrentPresentation();
    const std::vector<ImageRender::Render> renders = render->GetRenders();
    for (const ImageRender::Render& old : renders)
        if (old.source != 2)
        {
            m_services->RemoveFromScene(old.panel->GetInteractiveObject());
            render->RemoveRender(old.panel);
        }
    const size_t n = presentation.narrations.size();
    m_textures.assign(n, nullptr);
    m_sizes.assign(n, glm::vec2(0.0f));
    const Qe::TexturePtr fallback =
        n > 0 ? TextureManager::Instance().GetTexture("defaultProjectThumbnail.pvr", true)
              : nullptr;
    const std::string title = presentation.header.title;
    for (size_t i = 0; i < n; ++i)
    {
        m_textures[i] = Qe::Texture::Create();
        const Raster thumbnail = presentation.narrations[i].GetRaster();
        Qe::TexturePtr shown = fallback;
        glm::vec2 size(106.0f, 106.0f);
        if (thumbnail.Valid())
        {
            m_textures[i]->Bind(0);
            if (Ve::Status uploaded = UploadPicture(thumbnail.MirrorY()); uploaded)
            {
                shown = m_textures[i];
                size = glm::vec2(160.0f, 90.0f);
            }
            else
                Print(LogLevel::Warning, "The thumbnail of narration %zu is not shown: %s", i,
                      uploaded.Reason().c_str());
            m_textures[i]->Unbind();
        }
        m_sizes[i] = size;
        auto panel = std::make_shared<ImagePanel>(1, shown, size);
        panel->SetInteractive(true);
        PreviewServices* services = m_services;
        const int index = int(i);
        AddPressablePanel(m_services, render, panel,
                          [services, title, index]
                          {
                              if (NarrationPlayer* player = services->GetNarrationPlayer())
                                  player->StopPlaying();
                              if (PresentationManager* manager = services->GetPresentationManager())
                              {
                                  manager->StopPlaying(false);
                                  manager->PlayPresentation(title, index);
                              }
                          });
    }
}
