#pragma once
#include "common/VeApi.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <vector>

class RoomManager;

// Mirror mode: every participant stands on the mirror point of the room and sees the others
// seated on the room's ten chairs, turned towards that point. These place a participant's
// head and hands on the chair of their seat. The seat of a slot skips the local slot; seats
// 1-9 have chairs of their own and every other seat (0, 10 and more) shares chair 2.
//
// A room without exactly ten chairs seats everybody at the origin. A seat straight below
// the mirror point, where no horizontal direction to it exists, faces +y. A pose that is
// not finite (a peer's matrix) is left as it is and the call returns false, so that the
// caller draws nothing for it.
namespace MirrorMode
{
VE_API glm::vec3 GetMirrorPoint();
VE_API int SeatIndex(int slot, int localSlot);
// The chair transforms as the room lists them; chairCount is the room's chair count.
VE_API glm::vec3 GetSeatPosition(int seatIndex, int chairCount,
                                 const std::vector<glm::mat4>& chairs);
VE_API float FacingAngle(int seatIndex, const glm::vec3& seat);
VE_API bool PlaceHead(glm::mat4& pose, int slot, int localSlot, int chairCount,
                      const std::vector<glm::mat4>& chairs);
VE_API bool PlaceHand(glm::mat4& pose, int slot, int localSlot, int chairCount,
                      const std::vector<glm::mat4>& chairs);

// The same with the room's chairs (null: no room, no chairs).
VE_API glm::vec3 GetSeatPosition(int seatIndex, RoomManager* room);
VE_API bool PlaceHead(glm::mat4& pose, int slot, int localSlot, RoomManager* room);
VE_API bool PlaceHand(glm::mat4& pose, int slot, int localSlot, RoomManager* room);
} // namespace MirrorMode
