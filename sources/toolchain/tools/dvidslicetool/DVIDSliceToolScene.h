#pragma once
#include "common/VeApi.h"
#include "toolchain/tools/toolshared/DialToolScene.h"

// The DVID slice tool's controller with a six-step touch-pad dial: while the slice is fixed,
// each step forward moves it one unit along its normal and each step back one unit back.
class VE_API DVIDSliceToolScene : public DialToolScene
{
public:
    explicit DVIDSliceToolScene(Tool* tool) : DialToolScene(tool) {}

    VE_INTERNAL void ReadParameters(const pugi::xml_node& element) override;
    void Update(float seconds) override;
    bool IsHidden() override { return false; }

    static constexpr int k_steps = 6;
    // +1 when b follows a on the wrapping dial, -1 when it precedes it, else 0.
    static int StepBetween(int a, int b);

private:
    int m_lastStep = 0;
};
