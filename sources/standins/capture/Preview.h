#pragma once

// Stand-in: a source of preview pictures for the image arc.
class Preview
{
public:
    virtual ~Preview() = default;
};
