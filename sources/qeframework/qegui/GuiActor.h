#pragma once
#include "common/VeApi.h"

#include <glm/glm.hpp>

class RenderProxy;

// How an element reacts to being hovered, pressed or selected: every layout the element
// hands its actor the time step, its render proxy and its half size and centre, which the
// actor may change (slide, grow, recolour). Actor classes are registered by name with the
// GUI loader, which gives every element of a document a clone of the named prototype.
class VE_API GuiActor
{
public:
    GuiActor() = default;
    GuiActor(const GuiActor&) = default;
    GuiActor& operator=(const GuiActor&) = default;
    virtual ~GuiActor() = default;

    // The do-nothing actor does nothing.
    virtual void Update(float dt, RenderProxy& proxy, glm::vec2& halfSize, glm::vec2& center,
                        bool hovered, bool pressed, bool stateFlag);
    virtual GuiActor* Clone() const;
    virtual void SetActive(bool active) { m_active = active; }
    virtual bool IsActive() const { return m_active; }

protected:
    bool m_active = true;
};
