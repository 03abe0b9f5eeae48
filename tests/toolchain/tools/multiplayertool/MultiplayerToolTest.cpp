// The multiplayer tool's rules that need no session: which users the panel lists, the
// leader's byte, the teleport's turn, the emotion codes and the checked slot arguments.
#include "toolchain/tools/multiplayertool/MultiplayerToolMenuHandler.h"

#include <cmath>
#include <glm/gtc/constants.hpp>
#include <gtest/gtest.h>

namespace
{
uint32_t Bits(std::initializer_list<int> slots)
{
    uint32_t bits = 0;
    for (int s : slots)
        bits |= 1u << s;
    return bits;
}

// A head looking along `look`: its backward axis (third column) is the opposite.
glm::mat4 Facing(const glm::vec3& look)
{
    glm::mat4 m(1.0f);
    m[2] = glm::vec4(-look, 0.0f);
    return m;
}
} // namespace

TEST(MultiplayerToolMenu, OnlyConnectedClientsListTheOtherUsersInSlotOrder)
{
    using M = MultiplayerToolMenuHandler;
    EXPECT_EQ(M::ListedSlots(2, Bits({1, 3, 7}), 3), (std::vector<int>{1, 7}));
    EXPECT_EQ(M::ListedSlots(2, Bits({0, 31}), 5), (std::vector<int>{0, 31}));
    EXPECT_EQ(M::ListedSlots(2, Bits({3}), 3), std::vector<int>{});
    // Not connected (none, initialised, recording, paused): nobody is listed.
    for (int state : {0, 1, 3, 4})
        EXPECT_TRUE(M::ListedSlots(state, Bits({1, 3, 7}), 3).empty()) << state;
}

TEST(MultiplayerToolMenu, TheLeaderByteHoldsTheSlotPlusOne)
{
    using M = MultiplayerToolMenuHandler;
    // Slot 0 can lead: its byte is 1, and 0 means nobody.
    EXPECT_EQ(M::LeaderValue(0, 7), 0x0107);
    EXPECT_EQ(M::LeaderValue(1, 0), 0x0200);
    EXPECT_EQ(M::LeaderSlot(M::LeaderValue(0, 7)), 0);
    EXPECT_EQ(M::LeaderSlot(M::LeaderValue(1, 3)), 1);
    EXPECT_EQ(M::LeaderSlot(M::LeaderValue(31, 255)), 31);
    EXPECT_EQ(M::LeaderSlot(0), -1);
    EXPECT_EQ(M::LeaderSlot(0x00FF), -1);
    // A slot outside the room names nobody.
    EXPECT_EQ(M::LeaderValue(-1, 5), 0);
    EXPECT_EQ(M::LeaderValue(32, 5), 0);
}

TEST(MultiplayerToolMenu, TeleportTurnsTheLocalHeadToTheUsersLookingDirection)
{
    using M = MultiplayerToolMenuHandler;
    const float pi = glm::pi<float>();
    struct Case
    {
        glm::vec3 user;
        glm::vec3 own;
        float angle;
    };
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}, -pi / 2.0f},
        {{0, 1, 0}, {1, 0, 0}, pi / 2.0f},
        {{1, 0, 0}, {1, 0, 0}, 0.0f},
        // Opposite: the turn goes the long way, pi.
        {{-1, 0, 0}, {1, 0, 0}, pi},
        // Heights and lengths do not matter.
        {{2, 0, 5}, {0, 3, -1}, -pi / 2.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(M::TeleportAngle(Facing(c.user), Facing(c.own)), c.angle, 1e-5f)
            << c.user.x << "," << c.user.y << " / " << c.own.x << "," << c.own.y;
    // A head looking straight up or down gives no direction: no turn, no NaN.
    EXPECT_EQ(M::TeleportAngle(Facing({0, 0, 1}), Facing({1, 0, 0})), 0.0f);
}

TEST(MultiplayerToolMenu, EmotionsAndSlotArgumentsAreReadChecked)
{
    using M = MultiplayerToolMenuHandler;
    const std::pair<const char*, int> emotions[] = {{"neutral", 0}, {"happy", 1}, {"sad", 2},
                                                    {"angry", 3},   {"party", 4}, {"Party", 0},
                                                    {"", 0},        {"party ", 0}};
    for (const auto& [name, code] : emotions)
        EXPECT_EQ(M::EmotionCode(name), code) << name;
    const std::pair<const char*, std::optional<int>> slots[] = {{"0", 0},
                                                                {"31", 31},
                                                                {"7", 7},
                                                                {"32", std::nullopt},
                                                                {"-1", std::nullopt},
                                                                {"", std::nullopt},
                                                                {"3x", std::nullopt},
                                                                {" 3", std::nullopt},
                                                                {"99999999999", std::nullopt}};
    for (const auto& [text, slot] : slots)
        EXPECT_EQ(M::ParseSlot(text), slot) << text;
}
