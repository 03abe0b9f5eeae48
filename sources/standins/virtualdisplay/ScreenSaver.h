#pragma once
#include <memory>

class Core;
class Toolchain;

// Stand-in: the exhibit-mode idle loop. Never on.
class ScreenSaver
{
public:
    explicit ScreenSaver(Core* /*core*/) {}
    void SetToolchain(const std::shared_ptr<Toolchain>& toolchain) { m_toolchain = toolchain; }
    bool GetIsScreenSaverOn() const { return false; }
    bool GetIsExhibitMode() const { return false; }
    // The idle loop is not built: exhibit mode stays off.
    void SetIsExhibitMode(bool /*on*/) {}
    void Update() {}

private:
    std::shared_ptr<Toolchain> m_toolchain;
};
