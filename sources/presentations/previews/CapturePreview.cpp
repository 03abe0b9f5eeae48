#include "presentations/previews/CapturePreview.h"

#include "foundation/voxels/readers/png/PNGReader.h"
#include "interactiveobject/InteractiveObject.h"
#include "logging/Print.h"
#include "presentations/previews/PreviewServices.h"
#include "presentations/previews/detail/PressablePanel.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qeutils/Base64.h"
#include "studio/ImageRender.h"

#include <memory>

namespace fs = std::filesystem;

namespace
{
Raster ReadPng(const fs::path& path)
{
    PNGReader reader;
    reader.OpenFiles({path.string()});
    const glm::ivec3 size = reader.GetSize();
    if (size.x <= 0 || size.y <= 0 || size.z <= 0)
        return Raster();
    return reader.ReadBlock(glm::ivec3(0), glm::ivec3(size.x, size.y, 1), 0);
}
} // namespace

void CapturePreview::Next()
{
    if (!m_services)
        return;
    const int n = int(m_services->GetActiveSlides().size());
    const int i = (m_services->GetSlideIndex() + 1) % (n + 1);
    m_services->SetSlideIndex(i, true);
    if (ImageRender* render = m_services->GetImageRender())
        render->HighlightAfter(i);
}

void CapturePreview::Previous()
{
    if (!m_services)
        return;
    const int n = int(m_services->GetActiveSlides().size());
    // An index outside the positions comes back inside them.
    const int i = ((n + m_services->GetSlideIndex()) % (n + 1) + (n + 1)) % (n + 1);
    m_services->SetSlideIndex(i, false);
    if (ImageRender* render = m_services->GetImageRender())
        render->HighlightAfter(i);
}

void CapturePreview::Refresh()
{
    m_needsRefresh = false;
    ImageRender* render = m_services ? m_services->GetImageRender() : nullptr;
    if (!render)
        return;
    const std::vector<fs::path> files = m_services->GetActiveSlides();
    for (const ImageRender::Render& old : render->GetRendersOfSource(0))
    {
        m_services->RemoveFromScene(old.panel->GetInteractiveObject());
        render->RemoveRender(old.panel);
    }
    m_textures.assign(files.size(), nullptr);
    m_sizes.assign(files.size(), glm::vec2(0.0f));
    for (size_t i = 0; i < files.size(); ++i)
    {
        m_textures[i] = Qe::Texture::Create();
        fs::path path = Qe::FileSystem::GetAbsolutePath(files[i], Qe::Location::ProgramData);
        const std::string text = path.string();
        if (text.find(".mp4") != std::string::npos)
            continue;
        if (text.find(".vex") != std::string::npos)
        {
            const std::string png = Base64Decode(m_services->GetCardPicture(path));
            const fs::path thumbnail = "_vexPreviewThumbnail.png";
            Qe::FileHandle out = Qe::FileSystem::OpenFile(thumbnail, Qe::IFile::FILE_WRITE,
                                                          Qe::Location::ProgramData);
            if (out.Valid())
            {
                out.Write(png.data(), png.size());
                out.Close();
            }
            path = Qe::FileSystem::GetAbsolutePath(thumbnail, Qe::Location::ProgramData);
        }
        const Raster picture = ReadPng(path);
        m_textures[i]->Bind(0);
        if (Ve::Status uploaded = UploadPicture(picture); !uploaded)
            Print(LogLevel::Warning, "The slide %s shows no picture: %s", text.c_str(),
                  uploaded.Reason().c_str());
        else
            m_sizes[i] = glm::vec2(picture.GetSize().x, picture.GetSize().y);
        m_textures[i]->Unbind();
    }
    for (size_t i = 0; i < files.size(); ++i)
    {
        auto panel = std::make_shared<ImagePanel>(0, m_textures[i], m_sizes[i]);
        panel->SetInteractive(true);
        // Enabled when the podium shows the slides' source.
        panel->GetInteractiveObject()->SetEnabled(false);
        panel->SetName(files[i].string());
        PreviewServices* services = m_services;
        const int index = int(i);
        AddPressablePanel(m_services, render, panel,
                          [services, render, index]
                          {
                              services->SetSlideIndex(index, true);
                              render->ClearHighlights();
                              render->HighlightAfter(index);
                          });
    }
}
