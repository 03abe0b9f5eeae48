#pragma once
#include "common/VeApi.h"

#include <condition_variable>
#include <mutex>
#include <vector>

namespace ProjectIO
{
// The z-planes of blocks handed to a project before they are all in. Whoever fills them
// says so plane by plane, in any order; the project compresses the parts of a block whose
// planes are in while the others are still read, and a read of the block waits for all.
// FillAll counts every plane as in, also those a stopped run never fills: nothing is left
// waiting for them.
class VE_API BlockFill
{
public:
    explicit BlockFill(int planes);

    void PlaneFilled(int plane);
    void FillAll();
    // Until planes 0 to planes - 1 are in (those beyond the block's count as in).
    void WaitForPlanes(int planes) const;
    void WaitForAll() const;
    bool IsComplete() const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<char> m_filled;
    // Planes before it are all in.
    int m_complete = 0;
};
} // namespace ProjectIO
