#pragma once
#include "virtualdisplay/TeleprompterServices.h"

class Core;

// The teleprompter's view of Core: the script library, the narration player, the room's
// tracked head and the geometry renderer.
class CoreTeleprompterServices final : public TeleprompterServices
{
public:
    explicit CoreTeleprompterServices(Core* core) : m_core(core) {}

    TeleprompterScriptLibrary* GetScriptLibrary() const override;
    int GetNarrationState() const override;
    glm::vec3 GetHeadWorldPosition() const override;
    GeometryRenderer* GetGeometryRenderer() const override;

private:
    Core* m_core;
};
