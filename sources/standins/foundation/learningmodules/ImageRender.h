#pragma once

class Core;

// Stand-in: the render-to-image panels.
class ImageRender
{
public:
    explicit ImageRender(Core* /*core*/) {}
    void Update() {}
};
