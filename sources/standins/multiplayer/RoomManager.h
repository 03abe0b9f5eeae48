#pragma once
#include "foundation/voxels/raster/Raster.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <string>
#include <vector>

class Core;
class ITransformation;
class SceneNode;

// Stand-in: the VR room, its TV, text panel and progress bar. No room is loaded.
class RoomManager
{
public:
    RoomManager() = default;
    void Init(Core* /*core*/) {}
    // The lines pushed since the last update become the panel's text.
    void Update()
    {
        m_shownLines.swap(m_pendingLines);
        m_pendingLines.clear();
    }
    // Null: no room is loaded.
    SceneNode* GetNode() const { return nullptr; }
    SceneNode* GetNode(const std::string& /*name*/) const { return nullptr; }
    void RenderNodes() {}
    bool GetRoomVisibilityState() const { return false; }
    void SetRoomVisibleState(bool /*visible*/) {}
    void HideWindows(bool /*hide*/) {}
    // Only remembered: no room model to thin out.
    void KeepFloorAndTV(bool keep) { m_keepTVandFloor = keep; }
    void SetHighlightedChair(int /*chair*/) {}
    // The chair the teleport aim snapped to this frame (flag and its transform), and the one
    // a teleport landed on.
    void SetHighlightedChair(bool highlighted, const glm::mat4& transform)
    {
        m_chairHighlighted = highlighted;
        m_highlightedChair = transform;
    }
    bool IsChairHighlighted() const { return m_chairHighlighted; }
    const glm::mat4& GetHighlightedChair() const { return m_highlightedChair; }
    void SetSelectedChairTransform(const glm::mat4& transform) { m_selectedChair = transform; }
    const glm::mat4& GetSelectedChairTransform() const { return m_selectedChair; }
    // The seating and the walking area as a loaded room would give them; tests set them.
    const std::vector<glm::mat4>& GetChairTransforms() const { return m_chairs; }
    void SetChairTransforms(const std::vector<glm::mat4>& chairs) { m_chairs = chairs; }
    void SetTableMode(int mode) { m_tableMode = mode; }
    glm::vec3 GetMinWalkingArea() const { return m_walkMin; }
    glm::vec3 GetMaxWalkingArea() const { return m_walkMax; }
    void SetWalkingArea(const glm::vec3& min, const glm::vec3& max)
    {
        m_walkMin = min;
        m_walkMax = max;
    }
    // How often a transformation was placed before the selected chair.
    int GetFrontOfChairMoves() const { return m_frontOfChairMoves; }
    // The TV keeps the picture it is given (state 1) until it is turned off (state 0).
    void DisplayRaster(const Raster& raster, bool /*flag*/)
    {
        m_displayedRaster = raster;
        m_displayState = 1;
    }
    void SetDisplayState(int state)
    {
        m_displayState = state;
        if (state == 0)
            m_displayedRaster = Raster();
    }
    int GetDisplayState() const { return m_displayState; }
    const Raster& GetDisplayedRaster() const { return m_displayedRaster; }
    void DisplaySlideRaster(const Raster& /*raster*/) {}
    void DisplayOffscreenCapture() {}
    void MoveTransformToFrontOfChair(ITransformation* /*transformation*/) { ++m_frontOfChairMoves; }
    void PushTextline(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        char line[1024];
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(line, sizeof(line), format, arguments);
        va_end(arguments);
        m_pendingLines.emplace_back(line);
    }
    // The text panel as the last update left it.
    const std::vector<std::string>& GetTextLines() const { return m_shownLines; }
    // The progress bar is only remembered: title and fraction while it is open.
    void OpenProgressBar(const std::string& title)
    {
        m_progressTitle = title;
        m_progressOpen = true;
    }
    void UpdateProgressBar(float fraction) { m_progressFraction = fraction; }
    void CloseProgressBar() { m_progressOpen = false; }
    bool HasProgressBar() const { return m_progressOpen; }
    // The TV shows what the room shows again (after a capture).
    void UpdateDisplayContent() {}
    const std::string& GetProgressBarTitle() const { return m_progressTitle; }
    float GetProgressBarFraction() const { return m_progressFraction; }
    int GetTableMode() const { return m_tableMode; }
    // The TV's picture is emptied before the next one is shown.
    void ClearFrameBuffer() {}
    bool GetKeepTVandFloor() const { return m_keepTVandFloor; }
    // The table layout and the chairs are only remembered: no furniture is placed.
    void SetTableSeating(uint8_t mode) { m_tableMode = mode; }
    uint8_t GetChairCount() const { return m_chairCount; }
    void SetChairCount(uint8_t count) { m_chairCount = count; }

private:
    std::vector<std::string> m_pendingLines;
    std::vector<std::string> m_shownLines;
    std::string m_progressTitle;
    float m_progressFraction = 0.0f;
    bool m_progressOpen = false;
    Raster m_displayedRaster;
    int m_displayState = 0;
    int m_tableMode = 0;
    uint8_t m_chairCount = 0;
    bool m_keepTVandFloor = false;
    std::vector<glm::mat4> m_chairs;
    glm::vec3 m_walkMin{-1.5f, -1.5f, 0.0f};
    glm::vec3 m_walkMax{1.5f, 1.5f, 0.0f};
    bool m_chairHighlighted = false;
    glm::mat4 m_highlightedChair{1.0f};
    glm::mat4 m_selectedChair{1.0f};
    int m_frontOfChairMoves = 0;
};
