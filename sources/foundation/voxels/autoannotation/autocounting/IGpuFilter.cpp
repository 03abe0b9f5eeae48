#include "foundation/voxels/autoannotation/autocounting/IGpuFilter.h"

#include "qeframework/qeassert/VeAssert.h"

void IGpuFilter::StartAsync()
{
    VEASSERT(false, "No async implemented");
}

bool IGpuFilter::IsAsyncDone()
{
    VEASSERT(false, "No asyc implemented");
    return false;
}

void IGpuFilter::FinishAsync()
{
    VEASSERT(false, "No async implemented");
}
