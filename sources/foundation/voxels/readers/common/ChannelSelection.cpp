#include "foundation/voxels/readers/common/ChannelSelection.h"

namespace ReaderCommon
{
ChannelSelection SelectChannels(const std::vector<int>& requested, int available)
{
    ChannelSelection selection;
    for (int c : requested)
    {
        if (c < 0 || c >= available)
        {
            selection.missing.push_back(c);
            continue;
        }
        if (selection.channels.size() == kMaxDeliveredChannels)
        {
            selection.cut = true;
            break;
        }
        selection.channels.push_back(c);
    }
    if (selection.channels.empty())
    {
        selection.defaulted = true;
        for (int c = 0; c < available && selection.channels.size() < kMaxDeliveredChannels; ++c)
        {
            selection.channels.push_back(c);
        }
    }
    return selection;
}
} // namespace ReaderCommon
