#pragma once
#include "foundation/swcmanager/SWCManager.h"

#include <vector>

// The walks of the components and the exports, shared by the manager's source files.

template <typename Mark, typename Visit>
void SWCManager::Walk(int32_t start, int32_t excluded, Mark&& mark, Visit&& visit)
{
    struct Frame
    {
        int32_t position;
        uint32_t next;
    };
    // A skeleton's chains are long (a traced axon has hundreds of thousands of points):
    // the frames live on the heap, not on the call stack.
    std::vector<Frame> stack;
    stack.push_back({start, 0});
    while (!stack.empty())
    {
        Frame& frame = stack.back();
        const std::vector<int32_t>& neighbours = m_adjacency[size_t(frame.position)];
        if (frame.next >= neighbours.size())
        {
            stack.pop_back();
            continue;
        }
        const int32_t position = neighbours[frame.next++];
        if (position == excluded || !mark(position))
            continue;
        visit(position);
        stack.push_back({position, 0});
    }
}

template <typename Visit>
void SWCManager::WalkStamped(int32_t start, int32_t excluded, uint32_t stamp, Visit&& visit)
{
    Walk(
        start, excluded,
        [this, stamp](int32_t position)
        {
            uint32_t& mark = m_walkStamps[size_t(position)];
            if (mark == stamp)
                return false;
            mark = stamp;
            return true;
        },
        visit);
}
