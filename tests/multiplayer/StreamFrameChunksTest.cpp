// A large stream frame handed over in chunks cut from its head and body without joining
// them: the chunks are those of the joined frame, whatever the sizes.
#include "multiplayer/detail/StreamFrameChunks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace
{
std::vector<uint8_t> Pattern(size_t count, uint8_t seed)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = uint8_t(seed + i * 131u);
    return bytes;
}

TEST(StreamFrameChunks, TheChunksAreThoseOfTheJoinedFrame)
{
    struct Case
    {
        size_t head, body, chunk;
        std::vector<size_t> sizes;
    };
    const Case cases[] = {
        // A 100,000-byte picture with a 9-character name: a 100,033-byte frame.
        {33, 100000, 32768, {32768, 32768, 32768, 1729}},
        {24, 0, 32768, {24}},      // no picture: the head alone
        {16, 48, 32, {32, 32}},    // a chunk ends exactly with the frame
        {70, 5, 32, {32, 32, 11}}, // the head spans chunks and shares the last
        {32, 40, 32, {32, 32, 8}}, // the head fills the first chunk exactly
    };
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> head = Pattern(c.head, 1), body = Pattern(c.body, 7);
        std::vector<uint8_t> joined = head;
        joined.insert(joined.end(), body.begin(), body.end());
        std::vector<size_t> sizes;
        std::vector<uint8_t> received;
        StreamFrame::ForEachChunk(head, body.empty() ? nullptr : body.data(), body.size(), c.chunk,
                                  [&](const Network::Packet& packet)
                                  {
                                      sizes.push_back(packet.GetLength());
                                      received.insert(received.end(), packet.GetData(),
                                                      packet.GetData() + packet.GetLength());
                                  });
        EXPECT_EQ(sizes, c.sizes) << c.head << " + " << c.body;
        EXPECT_EQ(received, joined) << c.head << " + " << c.body;
    }
}

TEST(StreamFrameChunks, WithAnOwnerTheBodysChunksShareItsBytes)
{
    const std::vector<uint8_t> head = Pattern(70, 1);
    auto body = std::make_shared<std::vector<uint8_t>>(Pattern(100, 7));
    std::vector<uint8_t> joined = head;
    joined.insert(joined.end(), body->begin(), body->end());
    std::vector<const uint8_t*> starts;
    std::vector<uint8_t> received;
    std::vector<Network::Packet> kept;
    StreamFrame::ForEachChunk(
        head, body->data(), body->size(), 32,
        [&](const Network::Packet& packet)
        {
            starts.push_back(packet.GetData());
            received.insert(received.end(), packet.GetData(),
                            packet.GetData() + packet.GetLength());
            kept.push_back(packet);
        },
        body);
    EXPECT_EQ(received, joined);
    ASSERT_EQ(starts.size(), 6u);
    // 70 head bytes: two chunks of head, one joined, then views of the body from 26 on.
    EXPECT_EQ(starts[3], body->data() + 26);
    EXPECT_EQ(starts[5], body->data() + 90);
    std::weak_ptr<std::vector<uint8_t>> watch = body;
    body.reset();
    EXPECT_FALSE(watch.expired()); // queued chunks keep the body alive
    kept.clear();
    EXPECT_TRUE(watch.expired());
}
} // namespace
