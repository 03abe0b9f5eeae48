// sources/studio: the picture panels of the room, the image render that draws them by
// source and the thumbnail arc. Their application services are C++ only: hosts take the
// render and the arc from Core (or make ones of their own that draw nothing).

%{
#include "studio/ImageArc.h"
#include "studio/ImagePanel.h"
#include "studio/ImageRender.h"
%}

%shared_ptr(ImagePanel)
%template(ImagePanelVector) std::vector<std::shared_ptr<ImagePanel>>;

// A C++ function object; hosts press a panel with Press.
%ignore ImagePanel::SetPressAction;
%ignore ImagePanel::ImagePanel(const ImagePanel&);
%include "studio/ImagePanel.h"

%ignore ImageRenderServices;
%ignore ImageRender::ImageRender(ImageRenderServices*);
%ignore ImageRender::Render;
%ignore ImageRender::GetRenders;
%ignore ImageRender::GetActiveRenders;
%ignore ImageRender::GetRendersOfSource;
%ignore ImageRender::Corners;
%include "studio/ImageRender.h"

%extend ImageRender {
    // The panels of every render, of the enabled sources, or of one source, in order.
    std::vector<std::shared_ptr<ImagePanel>> GetPanels() const
    {
        std::vector<std::shared_ptr<ImagePanel>> panels;
        for (const ImageRender::Render& r : $self->GetRenders())
            panels.push_back(r.panel);
        return panels;
    }
    std::vector<std::shared_ptr<ImagePanel>> GetActivePanels(bool includeStudio) const
    {
        std::vector<std::shared_ptr<ImagePanel>> panels;
        for (const ImageRender::Render& r : $self->GetActiveRenders(includeStudio))
            panels.push_back(r.panel);
        return panels;
    }
    std::vector<std::shared_ptr<ImagePanel>> GetPanelsOfSource(int source) const
    {
        std::vector<std::shared_ptr<ImagePanel>> panels;
        for (const ImageRender::Render& r : $self->GetRendersOfSource(source))
            panels.push_back(r.panel);
        return panels;
    }
    // The four corners (A, B, C, D) the panel is drawn with.
    static std::vector<glm::vec3> GetCorners(const ImagePanel& panel)
    {
        const std::array<glm::vec3, 4> c = ImageRender::Corners(panel);
        return std::vector<glm::vec3>(c.begin(), c.end());
    }
}

%ignore ImageArc::ImageArc(ImageRender*, std::function<bool()>);
%include "studio/ImageArc.h"
