#pragma once
#include "presentations/previews/Preview.h"

// The slides of the active supplemental files (PNG pictures, ".vex" cards by their preview
// picture, ".mp4" videos without one) as panels that select their slide, and the stepping
// through them: the index runs over the files and one position past them (no slide).
class VE_API CapturePreview final : public Preview
{
public:
    void Next() override;
    void Previous() override;
    void Refresh() override;
};
