#pragma once
#include <cstdint>

// The channel check boxes of the wrist menu, as the layers below the menus keep them in
// step (the menu state machine's ChannelToggleList implements it).
class WristChannelBoxes
{
public:
    // Shows each channel's colour and whether the current render has it switched on.
    virtual void Refresh() = 0;
    // A channel's brightness reached (or left) its minimum.
    virtual void SetChannelChecked(int channel, bool atMinimum) = 0;

protected:
    ~WristChannelBoxes() = default;
};

// What the layers below the menus (the octree driver, the projects, the view
// manipulators) call of the menu state machine, which lies above them and implements
// this. Ids are those of the menu states: 3 the volume action menu, 5 the transfer
// function menu, 7 the project viewer.
class MenuStackServices
{
public:
    virtual bool IsMenuOpen() const = 0;
    // Whether the front state has the id; false while the stack is empty.
    virtual bool IsGivenState(uint8_t id) const = 0;
    // Whether a state with the id is anywhere on the stack, in front or under others.
    virtual bool IsStateOnStack(uint8_t id) const = 0;
    virtual void SetAreHiddenToolsDirty(bool dirty) = 0;
    // Builds the wrist menu for the channels, or removes it with fewer than two or when
    // hidden.
    virtual void ReloadWristMenu(int32_t channelCount, bool hide) = 0;
    // The channel check-boxes of the wrist menu.
    virtual WristChannelBoxes* GetWristMenu() const = 0;
    // The front state rebuilds its controls from the current render (the volume menus).
    virtual void RefreshFrontStateControls() = 0;
    // The volume action menu, when in front, rebuilds itself.
    virtual void RebuildDenseVoxelMenu() = 0;

protected:
    ~MenuStackServices() = default;
};
