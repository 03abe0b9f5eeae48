#pragma once
#include "common/VeApi.h"
#include "toolchain/tools/toolshared/ScreenToolScene.h"

#include <string>
#include <vector>

// The mesh review tool's scene: the controller with its small screen, which reads the action
// ("Count") and the marking colour, or "ERASER MODE" in red for the eraser (index 7). The
// colour index is the one the logic paints with and the menu shows.
class VE_API MeshReviewToolScene : public ScreenToolScene
{
public:
    static constexpr int kEraser = 7;

    explicit MeshReviewToolScene(Tool* tool) : ScreenToolScene(tool) {}
    ~MeshReviewToolScene() override;

    void Update(float seconds) override;

    // The stored index modulo 8, with its sign (a truncating remainder).
    int GetColorIndex() const { return m_colorIndex % 8; }
    void SetColorIndex(int index) { m_colorIndex = index; }
    int GetAction() const { return m_actionIndex; }
    // 0 "Count", 1 "Delete", 2 "Move", 3 "Change"; "" otherwise.
    static std::string GetActionName(int index);
    // The screen's two lines in the text markup.
    std::vector<std::string> ScreenLines() const;
    void RenderDisplay();

private:
    int m_actionIndex = 0;
    int m_colorIndex = 0;
};
