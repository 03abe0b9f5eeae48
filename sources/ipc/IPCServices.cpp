#include "ipc/IPCServices.h"

std::chrono::milliseconds IPCServices::WaitLimit(Wait wait) const
{
    using namespace std::chrono_literals;
    switch (wait)
    {
    case Wait::ProjectOpen:
        return 10min;
    case Wait::Recording:
        return 4h;
    case Wait::CellFinder:
        return 4h;
    }
    return 10min;
}
