#include "multiplayer/MirrorMode.h"

#include "vrroom/RoomManager.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace
{
constexpr float kPi = 3.14159265358979f;

bool Finite(const glm::mat4& m)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(m[c][r]))
                return false;
    return true;
}

int ChairOfSeat(int seat)
{
    static const int chairs[10] = {2, 8, 6, 9, 5, 7, 4, 0, 3, 1};
    return seat >= 1 && seat <= 9 ? chairs[seat] : 2;
}

glm::mat4 RotationZ(float angle)
{
    return glm::rotate(glm::mat4(1.0f), angle, glm::vec3(0.0f, 0.0f, 1.0f));
}

int ChairCountOf(RoomManager* room)
{
    return room ? room->GetChairCount() : 0;
}

std::vector<glm::mat4> ChairsOf(RoomManager* room)
{
    return room ? std::vector<glm::mat4>(room->GetChairTransforms()) : std::vector<glm::mat4>();
}
} // namespace

namespace MirrorMode
{
glm::vec3 GetMirrorPoint()
{
    return glm::vec3(0.0f, -0.9f, 1.3f);
}

int SeatIndex(int slot, int localSlot)
{
    return slot > localSlot ? slot - 1 : slot;
}

glm::vec3 GetSeatPosition(int seatIndex, int chairCount, const std::vector<glm::mat4>& chairs)
{
    // A room whose list falls short of its count (two chairs face to face) has no seats either.
    if (chairCount != 10 || chairs.size() < 10)
        return glm::vec3(0.0f);
    const glm::mat4& chair = chairs[size_t(ChairOfSeat(seatIndex))];
    const glm::vec3 seat = glm::vec3(chair[3]) + glm::vec3(0.0f, 0.0f, 1.1f);
    return std::isfinite(seat.x) && std::isfinite(seat.y) && std::isfinite(seat.z)
               ? seat
               : glm::vec3(0.0f);
}

float FacingAngle(int seatIndex, const glm::vec3& seat)
{
    const glm::vec3 m = GetMirrorPoint();
    const float dx = m.x - seat.x;
    const float dy = m.y - seat.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Straight below the mirror point the direction to it is taken as +y.
    const float c = length > 1e-6f ? dx / length : 0.0f;
    return (seatIndex <= 5 ? kPi : 0.0f) + c * (seatIndex <= 4 ? 1.1780972f : -1.4137167f);
}

bool PlaceHead(glm::mat4& pose, int slot, int localSlot, int chairCount,
               const std::vector<glm::mat4>& chairs)
{
    if (!Finite(pose))
        return false;
    const int seat = SeatIndex(slot, localSlot);
    const glm::vec3 position = GetSeatPosition(seat, chairCount, chairs);
    pose = RotationZ(FacingAngle(seat, position)) * pose;
    pose[3] = glm::vec4(position, 1.0f);
    return true;
}

bool PlaceHand(glm::mat4& pose, int slot, int localSlot, int chairCount,
               const std::vector<glm::mat4>& chairs)
{
    if (!Finite(pose))
        return false;
    const int seat = SeatIndex(slot, localSlot);
    const glm::vec3 position = GetSeatPosition(seat, chairCount, chairs);
    pose =
        glm::translate(glm::mat4(1.0f), position) * RotationZ(FacingAngle(seat, position)) * pose;
    return true;
}

glm::vec3 GetSeatPosition(int seatIndex, RoomManager* room)
{
    return GetSeatPosition(seatIndex, ChairCountOf(room), ChairsOf(room));
}

bool PlaceHead(glm::mat4& pose, int slot, int localSlot, RoomManager* room)
{
    return PlaceHead(pose, slot, localSlot, ChairCountOf(room), ChairsOf(room));
}

bool PlaceHand(glm::mat4& pose, int slot, int localSlot, RoomManager* room)
{
    return PlaceHand(pose, slot, localSlot, ChairCountOf(room), ChairsOf(room));
}
} // namespace MirrorMode
