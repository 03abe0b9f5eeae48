#pragma once

// Stand-in: what receives captured frames.
class CaptureReciever
{
public:
    virtual ~CaptureReciever() = default;
};
