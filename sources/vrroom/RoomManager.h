#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/raster/Raster.h"

#include <cstdint>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <glm/vector_relational.hpp>
#include <memory>
#include <string>
#include <vector>

class CSharpCallback;
class ITransformation;
class RenderQueue;
class RoomServices;
class SceneNode;
namespace Qe
{
class FBO;
class Shader;
} // namespace Qe

enum RoomBrightnessState : int32_t
{
    Bright = 0,
    Dimming = 1,
    Dim = 2,
    Brightening = 3,
    Manual = 4,
};

// The virtual meeting room around the volume: the room model with its walls, windows and
// TV, two tables and an instanced office chair seated around the chosen table, a small
// off-screen picture on the TV (text lines pushed each frame, a raster, a slide or the
// frames of a video being rendered), the room's brightness (manual, or dimming while a
// project is open) and its visibility. In a shared session and during narration playback
// the furniture, chair count, brightness, room switch and skybox come from the world state
// every frame. A peer's chair count is held to the 13 chairs the model keeps room for (12
// around the round table, where a thirteenth would stand on the first) and an unknown
// furniture setting leaves the furniture as it is. Progress-bar calls go to the host's
// callbacks. Everything runs on the GL thread.
class VE_API RoomManager
{
public:
    // Chairs the chair model keeps instances for.
    static constexpr int kMaxChairs = 13;
    static constexpr int kMaxRoundTableChairs = 12;

    RoomManager();
    ~RoomManager();
    RoomManager(const RoomManager&) = delete;
    RoomManager& operator=(const RoomManager&) = delete;

    // Loads the four models and prepares the room; once, with a GL context. Without it
    // (a room that is never drawn) the room keeps its settings and lists only.
    void Init(RoomServices* services);

    // The per-frame step: brightness, the TV's text, the seating.
    void Update(float dt);
    // The room model to draw, or null when the room is not to be drawn.
    SceneNode* GetNode();
    // The chairs, highlighted ones first, into the queue, drawn with the camera.
    void RenderNodes(RenderQueue& queue);

    void SetRoomVisibleState(bool visible);
    bool GetRoomVisibilityState() const { return m_isRoomVisible; }
    void KeepFloorAndTV(bool keep);
    bool GetKeepTVandFloor() const { return m_keepTVandFloor; }
    void HideWindows(bool hide);
    void SetBrightness(float brightness);
    float GetBrightness() const { return m_brightness; }
    int GetBrightnessState() const { return m_brightnessState; }

    void SetTableSeating(uint8_t mode) { m_tableMode = mode; }
    uint8_t GetTableMode() const { return m_tableMode; }
    void SetChairCount(int count) { m_chairCount = count; }
    int GetChairCount() const { return m_chairCount; }
    std::vector<glm::mat4> GetChairTransforms() const { return m_chairTransforms; }
    SceneNode* GetTable() const { return m_conferenceTable; }
    SceneNode* GetRoundTable() const { return m_roundTable; }
    SceneNode* GetChair() const { return m_chair; }

    // A highlighted chair that is not finite, or a selected chair that is not finite and
    // invertible, is refused (logged) and changes nothing.
    void SetHighlightedChair(bool highlight, glm::mat4 transform);
    void SetSelectedChairTransform(glm::mat4 transform);
    const glm::mat4& GetSelectedChairTransform() const { return m_selectedChairTransform; }
    const std::vector<glm::mat4>& GetHighlightedChairTransforms() const
    {
        return m_highlightedChairTransforms;
    }
    bool HasSelectedChair() const { return m_hasSelectedChair; }
    void MoveTransformToFrontOfChair(ITransformation* transform);
    // Whether the point lies inside the room model's box (walls, floor and ceiling
    // included); true when the room has no model. Seen from outside, the walls and the
    // ceiling would hide everything in the room.
    bool Encloses(const glm::vec3& point) const
    {
        return !m_hasRoomBox || (glm::all(glm::greaterThanEqual(point, m_roomLow)) &&
                                 glm::all(glm::lessThanEqual(point, m_roomHigh)));
    }
    glm::vec3 GetMinWalkingArea() const { return m_minWalkingArea; }
    glm::vec3 GetMaxWalkingArea() const { return m_maxWalkingArea; }

    // The TV: a raster (R8 shown grey, RGB8, RGBA8), kept for the slide when keep is set.
    void DisplayRaster(Raster raster, bool keep = false);
    void DisplaySlideRaster();
    // A frame of a video being rendered, with the progress fraction of the rendering.
    void DisplayOffscreenCapture(Raster raster, float progress = -1.0f);
    void SetDisplayState(int state);
    int GetDisplayState() const { return m_displayState; }
    void ClearFrameBuffer();
    void UpdateDisplayContent();
    void PushTextline(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // What the TV shows: the raster while the display state is 1 (else empty), and the
    // text the last update drew, one line after each line feed.
    const Raster& GetDisplayedRaster() const { return m_shownRaster; }
    const std::string& GetDisplayedText() const { return m_shownText; }
    std::vector<std::string> GetDisplayedLines() const;
    // The TV's picture (null before Init).
    Qe::FBO* GetDisplayBuffer() const { return m_displayBuffer.get(); }
    const std::vector<SceneNode*>& GetTVNodes() const { return m_tvNodes; }

    void SetProgressBarCallback(CSharpCallback* callback) { m_progressBarCallback = callback; }
    void SetUpdateProgressBarCallback(CSharpCallback* callback)
    {
        m_updateProgressBarCallback = callback;
    }
    void SetCloseProgressBarCallback(CSharpCallback* callback)
    {
        m_closeProgressBarCallback = callback;
    }
    void OpenProgressBar(std::string title);
    void UpdateProgressBar(float fraction);
    void CloseProgressBar();
    bool HasProgressBar() const { return m_hasProgressBar; }
    // The title of the bar opened last.
    const std::string& GetProgressBarTitle() const { return m_progressTitle; }

private:
    bool IsShared() const;
    void ArrangeChairs();
    void PlaceChair(const glm::mat4& transform);
    void ReadSharedSettings();
    void StepBrightness();
    void SetTVFullyLit(bool fullyLit);
    void GiveTVTheDisplay();
    void ShowPassthroughTV();
    void DrawChairs(RenderQueue& queue, SceneNode* node, const std::vector<glm::mat4>& matrices,
                    bool highlight, size_t instances);

    Qe::Shader* m_highlightShader = nullptr;
    std::unique_ptr<SceneNode> m_roomNode;
    std::unique_ptr<SceneNode> m_conferenceTableModel;
    std::unique_ptr<SceneNode> m_roundTableModel;
    std::unique_ptr<SceneNode> m_chairModel;
    SceneNode* m_conferenceTable = nullptr;
    SceneNode* m_roundTable = nullptr;
    SceneNode* m_chair = nullptr;
    RoomServices* m_services = nullptr;
    std::vector<SceneNode*> m_tvNodes;
    std::vector<glm::mat4> m_chairTransforms;
    std::vector<glm::mat4> m_highlightedChairTransforms;
    glm::mat4 m_selectedChairTransform{1.0f};
    glm::vec4 m_clearColor{0.0f, 0.0f, 0.0f, 1.0f};
    bool m_hasRoomBox = false;
    glm::vec3 m_roomLow{0.0f};
    glm::vec3 m_roomHigh{0.0f};
    glm::vec3 m_minWalkingArea{0.0f};
    glm::vec3 m_maxWalkingArea{0.0f};
    bool m_isRoomVisible = true;
    bool m_keepTVandFloor = false;
    bool m_isBrightnessManual = false;
    bool m_highlightChairs = false;
    bool m_hasSelectedChair = false;
    uint8_t m_tableMode = 0;
    int32_t m_chairCount = 0;
    int32_t m_fontStyle = 0;
    int32_t m_displayWidth = 640;
    int32_t m_displayHeight = 420;
    Raster m_lastRaster;
    Raster m_shownRaster;
    float m_brightnessTimer = 0.0f;
    float m_brightness = 1.0f;
    std::string m_textLines;
    std::string m_shownText;
    std::unique_ptr<Qe::FBO> m_displayBuffer;
    int32_t m_brightnessState = Bright;
    int32_t m_displayState = 0;
    CSharpCallback* m_progressBarCallback = nullptr;
    CSharpCallback* m_updateProgressBarCallback = nullptr;
    CSharpCallback* m_closeProgressBarCallback = nullptr;
    bool m_hasProgressBar = false;
    std::string m_progressTitle;
    // The peer values last refused, so that each is logged once.
    int m_refusedFurniture = -1;
    int m_clampedChairCount = -1;
};
