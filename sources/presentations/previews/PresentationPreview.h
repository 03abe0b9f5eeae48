#pragma once
#include "presentations/previews/Preview.h"

// The narrations of the current presentation as panels (their thumbnail at 160 x 90, or the
// default thumbnail at 106 x 106) that start the presentation at the narration pressed.
class VE_API PresentationPreview final : public Preview
{
public:
    void Refresh() override;
};
