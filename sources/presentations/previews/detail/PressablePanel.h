#pragma once
#include "interactiveobject/InteractiveObject.h"
#include "presentations/previews/PreviewServices.h"
#include "studio/ImagePanel.h"
#include "studio/ImageRender.h"

#include <functional>
#include <memory>
#include <utility>

// Puts a thumbnail panel into the object scene and the image render; a press on it runs
// onPress while the panel is selectable.
inline void AddPressablePanel(PreviewServices* services, ImageRender* render,
                              const std::shared_ptr<ImagePanel>& panel,
                              std::function<void()> onPress)
{
    services->AddToScene(panel->GetInteractiveObject());
    render->AddRender(panel);
    std::weak_ptr<ImagePanel> weak = panel;
    panel->SetPressAction(
        [weak, onPress = std::move(onPress)]
        {
            const std::shared_ptr<ImagePanel> pressed = weak.lock();
            if (!pressed || !pressed->GetSelectable())
                return;
            onPress();
        });
}
