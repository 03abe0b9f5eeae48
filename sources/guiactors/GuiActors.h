#pragma once
#include "common/VeApi.h"
#include "qeframework/qegui/GuiActor.h"

// The application's button actors, registered with the GUI loader by name. Each acts while
// its element is hovered and the actor is active:
//   "SlidingButton"               moves the centre right by 0.3 of the half width;
//   "HighlightGrowButton"         grows by 3 %; "VRSelectorButtom" is the same class;
//   "NavBarButton"                grows, and takes the colour variable "Button" x 1.25;
//   "TransparentBackgroundButton" grows and takes "Button" x 1.25; otherwise (also when
//                                 inactive) it shows "Button" while selected (the element's
//                                 state flag) and "Transparent" when not.

class VE_API SlidingButtonActor : public GuiActor
{
public:
    void Update(float dt, RenderProxy& proxy, glm::vec2& halfSize, glm::vec2& center, bool hovered,
                bool pressed, bool stateFlag) override;
    GuiActor* Clone() const override { return new SlidingButtonActor(); }
};

class VE_API HighlightGrowButtonActor : public GuiActor
{
public:
    void Update(float dt, RenderProxy& proxy, glm::vec2& halfSize, glm::vec2& center, bool hovered,
                bool pressed, bool stateFlag) override;
    GuiActor* Clone() const override { return new HighlightGrowButtonActor(); }
};

class VE_API NavBarButtonActor : public GuiActor
{
public:
    void Update(float dt, RenderProxy& proxy, glm::vec2& halfSize, glm::vec2& center, bool hovered,
                bool pressed, bool stateFlag) override;
    GuiActor* Clone() const override { return new NavBarButtonActor(); }
};

class VE_API TransparentBackgroundButtonActor : public GuiActor
{
public:
    void Update(float dt, RenderProxy& proxy, glm::vec2& halfSize, glm::vec2& center, bool hovered,
                bool pressed, bool stateFlag) override;
    GuiActor* Clone() const override { return new TransparentBackgroundButtonActor(); }
};

// Registers the five classes with GUILoader::Instance (done once while the library loads;
// calling it again registers fresh prototypes).
VE_API void RegisterGuiActors();
