// The server's stream as the client reassembles it: frames cut anywhere (inside the 8-byte
// length too), two frames in one chunk, and lengths no frame may have, which close the
// stream with one warning.
#include "MultiplayerTestSupport.h"

#include "multiplayer/MultiplayerClient.h"
#include "statesync/IStateProcessor.h"
#include "statesync/WorldStateBlock.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

namespace
{
using namespace MultiplayerTest;
using B = StateSync::WorldStateBlock;
using T = IStateProcessor;

Bytes Frame(const Bytes& message)
{
    Bytes frame = Values(uint64_t(8 + message.size()));
    frame.insert(frame.end(), message.begin(), message.end());
    return frame;
}

Bytes PictureMessage(const std::string& name, const std::string& bytes)
{
    Bytes body;
    PutText(body, name);
    Put(body, uint64_t(bytes.size()));
    body.insert(body.end(), bytes.begin(), bytes.end());
    return Message(T::SupplementalImage, body);
}

class StreamFrames : public ::testing::Test
{
protected:
    void SetUp() override { world.Reset(); }
    void Deliver(const Bytes& stream, size_t from, size_t to)
    {
        client.ProcessTCPPacket(Network::Packet(stream.data() + from, to - from));
    }
    bool Holds(const std::string& name, const std::string& bytes) const
    {
        return world.m_supplementalImageName == name && world.m_supplementalImage.Valid() &&
               world.m_supplementalImage.GetSize() == bytes.size() &&
               std::memcmp(world.m_supplementalImage.GetPointerConst(), bytes.data(),
                           bytes.size()) == 0;
    }

    StateSync::WorldState world;
    MultiplayerClient client{&world};
    VeTest::LogCapture log;
};

TEST_F(StreamFrames, AFrameCutAnywhereIsAppliedOnceWhole)
{
    std::string bytes(100000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 31u >> 2);
    const Bytes stream = Frame(PictureMessage("slide.png", bytes));
    ASSERT_EQ(stream.size(), 100033u);
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round)
    {
        world.m_supplementalImageName.clear();
        // The first cut falls inside the length in every round.
        size_t at = 0;
        size_t cut = 1 + size_t(round % 7);
        while (at < stream.size())
        {
            const size_t to = std::min(stream.size(), at + cut);
            EXPECT_TRUE(world.m_supplementalImageName.empty() || to == stream.size() || at == 0)
                << "applied before the frame was whole";
            Deliver(stream, at, to);
            at = to;
            cut = 1 + random() % 1400;
        }
        EXPECT_TRUE(Holds("slide.png", bytes)) << "round " << round;
    }
}

TEST_F(StreamFrames, TwoFramesInOneChunkAreBothApplied)
{
    Bytes stream = Frame(Message(T::ShaderVariant, Values(int32_t(5))));
    const Bytes second = Frame(PictureMessage("b.png", "xyz"));
    stream.insert(stream.end(), second.begin(), second.end());
    Deliver(stream, 0, stream.size());
    EXPECT_EQ(world.Get<int32_t>(B::ShaderVariant), 5);
    EXPECT_TRUE(Holds("b.png", "xyz"));
}

TEST_F(StreamFrames, ALengthNoFrameMayHaveClosesTheStreamWithOneWarning)
{
    for (const uint64_t length :
         {uint64_t(1) << 40, uint64_t(5), uint64_t(11), (uint64_t(64) << 20) + 1})
    {
        StateSync::WorldState fresh;
        fresh.Reset();
        MultiplayerClient other(&fresh);
        log.Clear();
        Bytes stream = Values(length);
        const Bytes later = Frame(PictureMessage("late.png", "ab"));
        stream.insert(stream.end(), later.begin(), later.end());
        other.ProcessTCPPacket(Network::Packet(stream.data(), 3));
        other.ProcessTCPPacket(Network::Packet(stream.data() + 3, stream.size() - 3));
        other.ProcessTCPPacket(Network::Packet(later.data(), later.size()));
        EXPECT_TRUE(fresh.m_supplementalImageName.empty()) << length;
        const std::string text = log.Text();
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << length << text;
        EXPECT_NE(text.find("refused"), std::string::npos) << length;
    }
}
} // namespace
