#include "guiactors/GuiActors.h"

#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qescene/RenderProxy.h"

namespace
{
void Grow(glm::vec2& halfSize)
{
    halfSize *= 1.03f;
}

// Registered while the library's globals are made, before any start-up step.
const bool g_registered = []
{
    RegisterGuiActors();
    return true;
}();
} // namespace

void SlidingButtonActor::Update(float, RenderProxy&, glm::vec2& halfSize, glm::vec2& center,
                                bool hovered, bool, bool)
{
    if (hovered && m_active)
        center.x += halfSize.x * 0.3f;
}

void HighlightGrowButtonActor::Update(float, RenderProxy&, glm::vec2& halfSize, glm::vec2&,
                                      bool hovered, bool, bool)
{
    if (hovered && m_active)
        Grow(halfSize);
}

void NavBarButtonActor::Update(float, RenderProxy& proxy, glm::vec2& halfSize, glm::vec2&,
                               bool hovered, bool, bool)
{
    if (!hovered || !m_active)
        return;
    Grow(halfSize);
    proxy.SetColor(GUILoader::Instance().GetColorVariable("Button") * 1.25f);
}

void TransparentBackgroundButtonActor::Update(float, RenderProxy& proxy, glm::vec2& halfSize,
                                              glm::vec2&, bool hovered, bool, bool selected)
{
    if (hovered && m_active)
    {
        Grow(halfSize);
        proxy.SetColor(GUILoader::Instance().GetColorVariable("Button") * 1.25f);
        return;
    }
    proxy.SetColor(GUILoader::Instance().GetColorVariable(selected ? "Button" : "Transparent"));
}

void RegisterGuiActors()
{
    GUILoader& loader = GUILoader::Instance();
    loader.RegisterActor("SlidingButton", new SlidingButtonActor());
    loader.RegisterActor("HighlightGrowButton", new HighlightGrowButtonActor());
    loader.RegisterActor("VRSelectorButtom", new HighlightGrowButtonActor());
    loader.RegisterActor("NavBarButton", new NavBarButtonActor());
    loader.RegisterActor("TransparentBackgroundButton", new TransparentBackgroundButtonActor());
}
