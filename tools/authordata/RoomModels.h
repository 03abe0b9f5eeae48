#pragma once
#include "BdaeWriter.h"

// The meeting room and its furniture, z up, in metres: the room
// ("models/room/room_0_windows.bdae"), the conference and round tables and the office chair
// (which faces -x, its back on +x).
namespace RoomModels
{
BdaeWriter::Model Room();
BdaeWriter::Model ConferenceTable();
BdaeWriter::Model RoundTable();
BdaeWriter::Model OfficeChair();
} // namespace RoomModels
