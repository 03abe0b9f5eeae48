#pragma once
#include <cstdint>
#include <memory>

namespace Qe::VR
{
class IVR;
}

// What the layers below the VR device selector (the key frames, the projects, the HUD,
// the view manipulators) call of it: the active back end and the output mode. The
// selector lies above them and implements this. States: 0 monitor only, 1 choosing a
// device, 2 headset through the Oculus runtime, 3 headset through OpenVR, 4 anaglyph.
class VRModeServices
{
public:
    // The active back end, shared; empty before the selector is initialised.
    virtual std::shared_ptr<Qe::VR::IVR> GetVR() const = 0;
    virtual int32_t GetCurrentState() const = 0;
    // True with a headset (states 2 and 3): menus go on the virtual display.
    virtual bool ShouldUseVirtualDisplay() const = 0;
    // Switches to the state; true when the state afterwards is the one asked for.
    virtual bool TrySetState(int32_t state) = 0;

protected:
    ~VRModeServices() = default;
};
