#pragma once

class Core;

// Stand-in: the hand menu.
class FlipMenu
{
public:
    explicit FlipMenu(Core* /*core*/) {}
    // Gives the "GrabMove" button the open or closed look of the grab-to-move mode.
    void RefreshGrabMoveButton() {}
    bool GetIsGrabMoveMode() const { return false; }
    void Update() {}
};
