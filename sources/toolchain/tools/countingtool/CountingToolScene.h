#pragma once
#include "common/VeApi.h"
#include "toolchain/tools/toolshared/ScreenToolScene.h"

#include <map>
#include <string>

// The counting tool's scene: it holds the hand's counting colour (0 Red, 1 Orange, 2 Yellow,
// 3 Green, 4 Cyan, 5 Blue, 6 Violet, 7 the eraser) and shows on the controller's small screen
// the colour and how many points of it the current project holds, or "ERASER MODE" while the
// eraser is active. Each hand's instance counts in its own colour, Red at the start; the
// colour is never stored. Without a current project the screen keeps its last picture.
class VE_API CountingToolScene : public ScreenToolScene
{
public:
    static constexpr int kEraser = 7;

    explicit CountingToolScene(Tool* tool) : ScreenToolScene(tool) {}
    ~CountingToolScene() override;

    VE_INTERNAL void ReadParameters(const pugi::xml_node& element) override;
    void Update(float seconds) override;

    // The colour modulo 8 (the remainder keeps the sign, as integer division does).
    int GetColorIndex() const { return m_colorIndex % 8; }
    // Remembers the present colour for RestoreColor and takes the new one; returns the
    // remembered one.
    int SetColor(int index);
    void RestoreColor() { m_colorIndex = m_savedColorIndex; }
    // The colour a colour choice shows: the remembered one while the eraser is active.
    int GetShownColorIndex() const
    {
        return GetColorIndex() == kEraser ? m_savedColorIndex % 8 : GetColorIndex();
    }

    // The screen's lines for a colour and the project's counts per colour, in the text markup:
    // one line for the eraser, the colour and its count otherwise.
    static std::vector<std::string> ScreenLines(int colorIndex, const std::map<int, int>& counts);

private:
    void RenderScreen();

    int m_colorIndex = 0;
    int m_savedColorIndex = 0;
};
