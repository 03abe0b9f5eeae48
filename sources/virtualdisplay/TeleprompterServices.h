#pragma once
#include <glm/glm.hpp>

class GeometryRenderer;
class TeleprompterScriptLibrary;

// What the teleprompter calls of the application (Core implements it): the script
// library, the narration player's state, the tracked head in the world and the renderer
// that draws the panel. The library and the renderer may be null.
class TeleprompterServices
{
public:
    virtual TeleprompterScriptLibrary* GetScriptLibrary() const = 0;
    // 2 while a narration plays.
    virtual int GetNarrationState() const = 0;
    virtual glm::vec3 GetHeadWorldPosition() const = 0;
    virtual GeometryRenderer* GetGeometryRenderer() const = 0;

protected:
    ~TeleprompterServices() = default;
};
