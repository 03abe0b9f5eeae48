#include "toolchain/tools/dvidslicetool/DVIDSliceToolScene.h"

#include "foundation/voxels/readers/dvid/DVIDGrabber.h"
#include "toolchain/Tool.h"
#include "toolchain/tools/dvidslicetool/DVIDSliceToolLogic.h"

void DVIDSliceToolScene::ReadParameters(const pugi::xml_node& element)
{
    DefaultToolScene::ReadParameters(element);
    m_dial.SetStepCount(k_steps);
    m_dial.SetWrap(true);
    m_dial.SetInertia(false);
    m_dial.SetVelocity(0.0f);
}

int DVIDSliceToolScene::StepBetween(int a, int b)
{
    if (b == (a + 1) % k_steps)
        return 1;
    if (b == (a + k_steps - 1) % k_steps)
        return -1;
    return 0;
}

void DVIDSliceToolScene::Update(float seconds)
{
    m_dial.Update(m_tool->GetController(), seconds);
    DVIDGrabber* grabber = DVIDSliceToolLogic::Grabber(m_tool->GetHost());
    if (!grabber || !grabber->IsPinned())
        return;
    const int step = m_dial.GetStepIndex();
    if (const int move = StepBetween(m_lastStep, step); move != 0)
        grabber->SetSliceDepth(move);
    m_lastStep = step;
}
