#pragma once
#include "platform/OpenVRRuntime.h"

#include <memory>

namespace Qe::VR::Detail
{
// The runtime's interfaces as one initialisation handed them out. Each access compares
// the runtime's init token with the one the cached pointers were fetched under and
// fetches them again when it changed, so a runtime restarted by someone else is never
// reached through stale pointers.
class OpenVRContext
{
public:
    explicit OpenVRContext(std::shared_ptr<Platform::OpenVRRuntime> runtime);

    // Starts the runtime as a scene application and takes its system interface; on
    // failure returns the runtime's error (the interface version it lacks gives
    // kOpenVRInitInterfaceNotFound) and leaves the runtime shut down.
    Platform::OpenVRInitError Initialise();
    void Shutdown();
    bool IsInitialised() const { return m_initialised; }

    // Null when not initialised or not offered.
    Platform::OpenVRSystem* System();
    Platform::OpenVRCompositor* Compositor();

    Platform::OpenVRRuntime& Runtime() { return *m_runtime; }

private:
    void Refresh();

    std::shared_ptr<Platform::OpenVRRuntime> m_runtime;
    bool m_initialised = false;
    uint32_t m_token = 0;
    Platform::OpenVRSystem* m_system = nullptr;
    Platform::OpenVRCompositor* m_compositor = nullptr;
};
} // namespace Qe::VR::Detail
