#pragma once
#include "foundation/voxels/raster/Raster.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace StateSync
{
// Stand-in: the shared world state. It holds the values of the shared states that the
// project layer publishes and applies, as the last local publish (through the
// MultiplayerClient stand-in) or a received snapshot left them, and the names of the
// states published, in order. Index states hold -1 and optional ones no value until set.
class WorldState
{
public:
    WorldState() = default;
    // Builds the initial snapshot.
    void Reset() { hasReceivedState = false; }

    // Set when a received or replayed state was applied this frame; the application's
    // update lowers it. Local publishes leave it alone, or every frame would re-follow
    // the shared project.
    bool m_updatedThisFrame = false;

    // The names of the opened and the attached project (empty when the section was
    // never written; one line feed means no project).
    std::string openedProject;
    std::string attachedProject;

    std::vector<std::string> published;

    // Where a playing narration's viewer stands and looks; panoramas captured during
    // playback are taken from there.
    glm::vec3 narrationViewerPosition{0.0f};
    glm::vec3 narrationViewerLookDirection{0.0f, 1.0f, 0.0f};

    glm::mat4 projectTransform{1.0f};
    glm::mat4 attachedProjectTransform{1.0f};
    std::vector<glm::vec4> cutplanes = std::vector<glm::vec4>(10, glm::vec4(0.0f));
    int timepointID = 0;
    int attachedTimepointID = 0;
    bool isMoviePlaying = false;
    bool isAttachedMoviePlaying = false;
    uint8_t frameHz = 5;
    uint8_t attachedFrameHz = 5;
    int shaderRenderID = -1;
    int attachedShaderRenderID = -1;
    int shaderVariant = -1;
    int attachedShaderVariant = -1;
    std::optional<std::string> shaderUniforms;
    std::optional<std::string> attachedShaderUniforms;
    glm::ivec4 colorMatrix{-1};
    glm::ivec4 attachedColorMatrix{-1};
    int colorPalette = -1;
    int attachedColorPalette = -1;
    std::optional<std::string> paletteHash;
    std::optional<std::string> attachedPaletteHash;
    std::optional<Raster> paletteRaster;
    std::optional<Raster> attachedPaletteRaster;
    std::optional<std::vector<std::pair<float, glm::vec3>>> transferFunctionColors;
    std::optional<std::vector<std::pair<float, float>>> transferFunctionOpacity;
    std::map<std::string, float> surfaceTagOpacities;
    float surfaceGlobalOpacity = 1.0f;
    glm::mat4 meshTransformation{1.0f};
    glm::mat4 attachedMeshTransformation{1.0f};
    std::map<std::string, glm::mat4> independentMeshTransforms;
    uint8_t mvdSource = 0;
    glm::mat4 mvdTransform{1.0f};
    glm::ivec4 mvdAxisIndex{0};
    bool isMirrorModeEnabled = false;
    bool isPassthroughModeEnabled = false;
    // Per user slot.
    std::vector<glm::mat4> headTransforms = std::vector<glm::mat4>(32, glm::mat4(1.0f));
    std::vector<int32_t> userColors = std::vector<int32_t>(32, 0);
    std::vector<std::string> userNames = std::vector<std::string>(32);
    std::vector<int32_t> hardwareTypes = std::vector<int32_t>(32, 0);
    glm::mat4 droneCameraTransform{1.0f};
    bool cutMeshes = false;

    // Set once state has been received from a session or a narration (until Reset).
    bool hasReceivedState = false;
    // The region of interest and the mask display of the session.
    int isShowingMasks = 1;
    std::pair<glm::vec3, glm::vec3> roi{glm::vec3(0.0f), glm::vec3(0.0f)};
    uint8_t roiLocked = 0;
    // int32 count, then 84-byte mask strokes (position, radius, flags, rotation).
    std::string maskStrokes;
    // int32 count, then pairs of uint16 mask id and uint32 colour.
    std::string maskIdTexelPairs;
};
} // namespace StateSync
