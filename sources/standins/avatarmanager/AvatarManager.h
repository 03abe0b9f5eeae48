#pragma once
#include "geometryrenderer/RenderPass.h"

class Core;

// Stand-in: the avatars of the participants. Has none.
class AvatarManager : public RenderPass
{
public:
    explicit AvatarManager(Core* /*core*/ = nullptr) {}
    void SetMouthOpenOnMenu(float opening) { m_mouthOpenOnMenu = opening; }
    float m_mouthOpenOnMenu = 0.0f;
};
