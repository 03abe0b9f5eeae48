#pragma once

class Raster;

// Stand-in: what receives captured frames.
class CaptureReciever
{
public:
    virtual ~CaptureReciever() = default;
    virtual void OnFrame(const Raster& /*frame*/) {}
};
