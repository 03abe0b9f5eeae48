#pragma once

class Core;

// Stand-in: the arc of image panels.
class ImageArc
{
public:
    explicit ImageArc(Core* /*core*/) {}
    void Update() {}
};
