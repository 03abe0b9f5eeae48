#pragma once
#include "capture/Preview.h"

class Core;

// Stand-in: the preview source that lists captures.
class CapturePreview : public Preview
{
public:
    CapturePreview() = default;
    void InjectCore(Core* /*core*/) {}
    // Loads the capture thumbnails.
    void Reload() {}
};
