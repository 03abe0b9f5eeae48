#pragma once
#include "qeframework/qegui/GuiElement.h"

// What the narrator tool's logic, panel and list share: the states they compare with and the
// look-ups of the panel's elements.
namespace NarratorToolShared
{
constexpr int kClientConnected = 2;
constexpr int kClientPaused = 4;
constexpr int kPresentationPlaying = 1;

template <typename T> T* Element(GuiElement* root, const char* name)
{
    return root ? dynamic_cast<T*>(root->FindChild(name)) : nullptr;
}

// Takes the named element out of the tree and deletes it.
inline void DeleteChild(GuiElement* root, const char* name)
{
    if (root)
        delete root->RemoveChildByName(name);
}
} // namespace NarratorToolShared
