#pragma once
#include "common/VeApi.h"
#include "projectfileio/DBAccessor.h"

#include <glm/vec4.hpp>
#include <utility>
#include <vector>

// What the cut-plane tools keep beside the planes of a project: one display colour per
// plane slot (RGBA in 0-255 held as floats) and a flag per hand that tells the hand menus
// to rebuild. The colours are stored as "<experiment>::cutPlanesColorList" (an int32 count,
// then four float32 per colour), which the volume project writes with the ten slots.
//
// Removing plane i moves its colour to the back, so that the planes behind it, which move
// down one slot, keep theirs. The list always holds at least the ten slots: a stored list
// shorter than that keeps its colours in the first slots and the defaults in the rest.
//
//   CutPlaneManager colours;
//   colours.InjectDB(project.GetDBAccessor());
//   glm::vec4 first = colours.GetColor(0); // (255, 51, 51, 255) in a new project
//
// Main thread.
class VE_API CutPlaneManager
{
public:
    using BoolPair = std::pair<bool, bool>;
    static constexpr int k_slotCount = 10;

    // The ten default colours; both menus dirty.
    CutPlaneManager();

    BoolPair GetAreMenusDirty() const { return m_areMenusDirty; }
    void SetAreMenusDirty(BoolPair dirty) { m_areMenusDirty = dirty; }

    // The colour of a slot; opaque white for a slot outside the list.
    glm::vec4 GetColor(int slot) const;
    // Moves the colour of a slot from 0 to 9 to the end of the list; other slots change
    // nothing.
    void MoveColorToBack(int slot);
    // Replaces the colours by the stored list when the store holds a non-empty one.
    void InjectDB(const ProjectIO::DBAccessor& db);

    const std::vector<glm::vec4>& GetColors() const { return m_colors; }
    static const std::vector<glm::vec4>& GetDefaultColors();

private:
    BoolPair m_areMenusDirty{true, true};
    std::vector<glm::vec4> m_colors;
};
