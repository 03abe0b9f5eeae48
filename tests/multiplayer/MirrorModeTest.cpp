// Mirror mode seats the other participants on the ten chairs of the conference table,
// turned towards the mirror point; a room without ten chairs seats them at the origin.
#include "multiplayer/MirrorMode.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace
{
// Ten chairs as the conference table places them: chairs 0-4 at x = -2..2 on y = -1, chairs
// 5-9 at x = -2..2 on y = 1.
std::vector<glm::mat4> TenChairs()
{
    std::vector<glm::mat4> chairs;
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < 5; ++i)
            chairs.push_back(glm::translate(glm::mat4(1.0f), glm::vec3(i - 2, side ? 1 : -1, 0)));
    return chairs;
}

void ExpectNear(const glm::vec3& a, const glm::vec3& b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}
} // namespace

TEST(MirrorMode, SeatsSkipTheLocalSlotAndFollowTheChairTable)
{
    const std::vector<glm::mat4> chairs = TenChairs();
    // Local slot 3: slot 4 takes seat 3 (chair 9), slot 2 keeps seat 2 (chair 6).
    EXPECT_EQ(MirrorMode::SeatIndex(4, 3), 3);
    EXPECT_EQ(MirrorMode::SeatIndex(2, 3), 2);
    ExpectNear(MirrorMode::GetSeatPosition(3, 10, chairs), {2, 1, 1.1f}, "seat 3 on chair 9");
    ExpectNear(MirrorMode::GetSeatPosition(2, 10, chairs), {-1, 1, 1.1f}, "seat 2 on chair 6");
    // Seat 0 and seats of 10 and more share chair 2.
    for (const int seat : {0, 10, 31})
        ExpectNear(MirrorMode::GetSeatPosition(seat, 10, chairs), {0, -1, 1.1f}, "chair 2");
    const int table[10] = {2, 8, 6, 9, 5, 7, 4, 0, 3, 1};
    for (int seat = 0; seat < 10; ++seat)
        ExpectNear(MirrorMode::GetSeatPosition(seat, 10, chairs),
                   glm::vec3(chairs[size_t(table[seat])][3]) + glm::vec3(0, 0, 1.1f), "table");

    // The head keeps its orientation turned towards the mirror point and sits on the seat.
    glm::mat4 head = glm::rotate(glm::mat4(1.0f), 0.3f, glm::vec3(1, 0, 0));
    head[3] = glm::vec4(5, 5, 5, 1);
    const glm::mat4 original = head;
    ASSERT_TRUE(MirrorMode::PlaceHead(head, 4, 3, 10, chairs));
    const float dx = 0.0f - 2.0f;
    const float dy = -0.9f - 1.0f;
    const float angle = 3.14159265f + dx / std::sqrt(dx * dx + dy * dy) * 1.1780972f;
    const glm::mat4 turned = glm::rotate(glm::mat4(1.0f), angle, glm::vec3(0, 0, 1)) * original;
    for (int c = 0; c < 3; ++c)
        ExpectNear(glm::vec3(head[c]), glm::vec3(turned[c]), "orientation");
    ExpectNear(glm::vec3(head[3]), {2, 1, 1.1f}, "position");

    // A hand published relative to the mirror point keeps its offset, turned with the seat.
    glm::mat4 hand = glm::translate(glm::mat4(1.0f), glm::vec3(0.2f, 0, 0));
    ASSERT_TRUE(MirrorMode::PlaceHand(hand, 4, 3, 10, chairs));
    const glm::vec3 offset = glm::vec3(glm::rotate(glm::mat4(1.0f), angle, glm::vec3(0, 0, 1)) *
                                       glm::vec4(0.2f, 0, 0, 1));
    ExpectNear(glm::vec3(hand[3]), glm::vec3(2, 1, 1.1f) + offset, "hand");
}

TEST(MirrorMode, WithoutTenChairsHeadsStandAtTheOrigin)
{
    std::vector<glm::mat4> chairs = TenChairs();
    for (const auto& [count, list] : {std::pair{5, chairs}, std::pair{0, std::vector<glm::mat4>()},
                                      std::pair{10, std::vector<glm::mat4>(2, glm::mat4(1.0f))}})
        for (const int slot : {1, 4, 9})
        {
            glm::mat4 head(1.0f);
            head[3] = glm::vec4(1, 2, 3, 1);
            ASSERT_TRUE(MirrorMode::PlaceHead(head, slot, 0, count, list));
            ExpectNear(glm::vec3(head[3]), glm::vec3(0.0f), "origin");
            // Turned by pi for seats up to 5, not at all above (the direction at the origin).
            const float angle =
                MirrorMode::FacingAngle(MirrorMode::SeatIndex(slot, 0), glm::vec3(0));
            EXPECT_TRUE(std::isfinite(angle));
        }
    EXPECT_EQ(MirrorMode::GetSeatPosition(1, nullptr), glm::vec3(0.0f));
}

TEST(MirrorMode, ASeatBelowTheMirrorPointAndPeersNonFiniteMatricesStayFinite)
{
    // Chair 2 straight below the mirror point: no horizontal direction to it; it faces +y,
    // as if the mirror point lay ahead along y.
    std::vector<glm::mat4> chairs = TenChairs();
    chairs[2] = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, -0.9f, 0.0f));
    glm::mat4 head(1.0f);
    ASSERT_TRUE(MirrorMode::PlaceHead(head, 0, 5, 10, chairs));
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_TRUE(std::isfinite(head[c][r]));
    EXPECT_FLOAT_EQ(MirrorMode::FacingAngle(0, glm::vec3(0.0f, -0.9f, 1.1f)), 3.14159265f);
    EXPECT_FLOAT_EQ(MirrorMode::FacingAngle(7, glm::vec3(0.0f, -0.9f, 1.1f)), 0.0f);

    for (const float bad : {std::nanf(""), INFINITY, -INFINITY})
    {
        glm::mat4 pose(1.0f);
        pose[1][2] = bad;
        const glm::mat4 before = pose;
        EXPECT_FALSE(MirrorMode::PlaceHead(pose, 2, 0, 10, TenChairs()));
        EXPECT_FALSE(MirrorMode::PlaceHand(pose, 2, 0, 10, TenChairs()));
        EXPECT_EQ(std::memcmp(&pose, &before, sizeof(pose)), 0) << "left as it was";
    }
    // A chair matrix that is not finite gives no seat either.
    chairs[6][3] = glm::vec4(NAN, 0, 0, 1);
    EXPECT_EQ(MirrorMode::GetSeatPosition(2, 10, chairs), glm::vec3(0.0f));
}
