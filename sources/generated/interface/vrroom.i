// sources/vrroom: the meeting room (Core::GetRoom). Hosts switch the room and its windows,
// choose the furniture and the chair count, set the brightness, show pictures and text on
// the TV and hand the three progress-bar callbacks; Core makes the room and the frame
// updates and draws it. The chair placements come back as a list of matrices.

%{
#include "vrroom/RoomManager.h"
%}

%ignore RoomManager::Init;
%ignore RoomManager::RenderNodes;
%ignore RoomManager::PushTextline(const char*, ...);
%ignore RoomManager::GetDisplayBuffer;
%ignore RoomManager::GetTVNodes;
%ignore RoomManager::GetNode;
%ignore RoomManager::GetTable;
%ignore RoomManager::GetRoundTable;
%ignore RoomManager::GetChair;
%template(Mat4List) std::vector<glm::mat4>;
%include "vrroom/RoomManager.h"

%extend RoomManager {
    // One line for the TV's next frame, as it is (no format).
    void PushTextline(const std::string& line)
    {
        $self->PushTextline("%s", line.c_str());
    }
}
