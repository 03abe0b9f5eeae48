#pragma once
#include <memory>

class Core;
class Toolchain;

// Stand-in: the learning-module runner. Not running.
class LearningModuleState
{
public:
    explicit LearningModuleState(Core* /*core*/) {}
    void SetToolchain(const std::shared_ptr<Toolchain>& toolchain) { m_toolchain = toolchain; }
    void Update() {}
    bool IsRunning() const { return false; }

private:
    std::shared_ptr<Toolchain> m_toolchain;
};
