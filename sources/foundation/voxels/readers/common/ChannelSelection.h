#pragma once
#include <cstddef>
#include <vector>

namespace ReaderCommon
{
// One raster holds at most this many channels.
constexpr size_t kMaxDeliveredChannels = 4;

// Which of a source's channels a reader delivers, and what it had to leave out of
// what was asked for, so that each reader can say so in its own words.
struct ChannelSelection
{
    // The source's channel behind each delivered channel, in the order delivered.
    std::vector<int> channels;
    // Asked-for indices the source does not have, in the order met; indices after
    // the list was cut are not looked at.
    std::vector<int> missing;
    // More than kMaxDeliveredChannels usable indices were asked for: the list was
    // cut after the first of them.
    bool cut = false;
    // None of the asked-for indices could be used (or none was asked for): the
    // first channels of the source are delivered instead.
    bool defaulted = false;
};

// The asked-for indices among `available` channels, in their order, up to
// kMaxDeliveredChannels; when none is usable, the first kMaxDeliveredChannels.
ChannelSelection SelectChannels(const std::vector<int>& requested, int available);
} // namespace ReaderCommon
