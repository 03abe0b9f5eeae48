#pragma once
#include "common/VeApi.h"
#include "studio/ImagePanel.h"

#include <array>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

class GeometryRenderer;

// What the image render asks of the application: the renderer it draws into and whether
// a headset's virtual display is in use (panels are drawn only then).
class ImageRenderServices
{
public:
    virtual ~ImageRenderServices() = default;
    virtual GeometryRenderer* GetGeometryRenderer() = 0;
    virtual bool ShouldUseVirtualDisplay() = 0;
};

// The flat pictures of the room: panels registered with a source (0 capture thumbnails,
// 1 presentation thumbnails, 2 the studio camera's picture), drawn each frame into the
// geometry renderer as textured planes while their source is enabled, an orange outline
// around highlighted ones. Main thread only.
class VE_API ImageRender
{
public:
    struct Render
    {
        int source = 0;
        std::shared_ptr<ImagePanel> panel;
    };

    // Without services nothing is drawn.
    ImageRender() : ImageRender(nullptr) {}
    explicit ImageRender(ImageRenderServices* services);

    void AddRender(const std::shared_ptr<ImagePanel>& panel);
    void RemoveRender(const std::shared_ptr<ImagePanel>& panel);
    const std::vector<Render>& GetRenders() const { return m_renders; }
    std::vector<Render> GetActiveRenders(bool includeStudio) const;
    std::vector<Render> GetRendersOfSource(int source) const;
    std::vector<std::string> GetRenderNames() const;
    // The second enabled source when two or more are, else the first (2 when none is).
    int GetCurrentSource() const;
    // Source 3 hides every panel but the studio picture and leaves the list alone.
    void SetSourceEnabled(int source, bool enabled);
    const std::vector<int>& GetEnabledSources() const { return m_enabledSources; }
    void HighlightAfter(int index);
    void ClearHighlights();
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool GetEnabled() const { return m_enabled; }

    void Update();

    // The four corners (A, B, C, D) a panel is drawn with: A-B along the top, A-C down.
    static std::array<glm::vec3, 4> Corners(const ImagePanel& panel);

    // The outline's colour.
    static constexpr int k_highlightRed = 255, k_highlightGreen = 153, k_highlightBlue = 5;

private:
    bool IsEnabled(int source) const;

    ImageRenderServices* m_services;
    std::vector<Render> m_renders;
    std::vector<int> m_enabledSources{2};
    bool m_enabled = true;
};
