#pragma once
#include <memory>

class Core;
class LearningModule;
class Toolchain;
namespace Qe::VR
{
class IController;
}

// Stand-in: the learning-module runner. Not running.
class LearningModuleState
{
public:
    explicit LearningModuleState(Core* /*core*/) {}
    void SetToolchain(const std::shared_ptr<Toolchain>& toolchain) { m_toolchain = toolchain; }
    // Whether an exercise used the press or release (none runs here).
    bool OnPress(const std::shared_ptr<Qe::VR::IController>& /*controller*/,
                 const std::shared_ptr<Qe::VR::IController>& /*other*/, int /*button*/)
    {
        return false;
    }
    bool OnUnpress(const std::shared_ptr<Qe::VR::IController>& /*controller*/,
                   const std::shared_ptr<Qe::VR::IController>& /*other*/, int /*button*/)
    {
        return false;
    }
    void Update() {}
    bool IsRunning() const { return false; }
    void Stop() {}
    // A learning module of a presentation (none runs here).
    void RunPresentationLearningModule(const LearningModule& /*module*/) {}
    void GoToNextExercise() {}
    // fromStart: the previous exercise begins again from its start.
    void GoToPreviousExercise(bool /*fromStart*/) {}

private:
    std::shared_ptr<Toolchain> m_toolchain;
};
