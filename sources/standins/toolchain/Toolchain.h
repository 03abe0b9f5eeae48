#pragma once
#include <memory>

class Core;
class UsageReporter;
namespace Qe
{
class Camera;
}

// Stand-in: the hand-held tools of both hands, shared by the menus, the screen
// saver and the learning modules. Has no tools.
class Toolchain : public std::enable_shared_from_this<Toolchain>
{
public:
    explicit Toolchain(Core* /*core*/) {}
    // Builds the tools through the tool factory.
    void Init() {}
    void SetUsageReporter(UsageReporter* reporter) { m_usageReporter = reporter; }
    UsageReporter* GetUsageReporter() const { return m_usageReporter; }
    void PreUpdate() {}
    void Update(float /*dt*/) {}
    void DrawTools(const Qe::Camera* /*camera*/) {}
    void DrawScene(const Qe::Camera* /*camera*/) {}

private:
    UsageReporter* m_usageReporter = nullptr;
};
