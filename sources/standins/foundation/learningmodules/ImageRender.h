#pragma once
#include "foundation/learningmodules/ImagePanel.h"

#include <algorithm>
#include <memory>
#include <vector>

class Core;

// Stand-in: the render-to-image panels of the podium. It keeps the panels added and the
// highlighted positions; it draws nothing.
class ImageRender
{
public:
    explicit ImageRender(Core* /*core*/) {}
    void Update() {}

    void AddPanel(const std::shared_ptr<ImagePanel>& panel) { m_panels.push_back(panel); }
    void RemovePanel(const std::shared_ptr<ImagePanel>& panel)
    {
        m_panels.erase(std::remove(m_panels.begin(), m_panels.end(), panel), m_panels.end());
    }
    const std::vector<std::shared_ptr<ImagePanel>>& GetPanels() const { return m_panels; }
    void HighlightPanel(int index) { m_highlighted.push_back(index); }
    void ClearHighlights() { m_highlighted.clear(); }
    const std::vector<int>& GetHighlighted() const { return m_highlighted; }

private:
    std::vector<std::shared_ptr<ImagePanel>> m_panels;
    std::vector<int> m_highlighted;
};
