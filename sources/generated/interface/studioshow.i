// sources/studio: the presenter's podium with its buttons, the studio camera and the
// confetti. Their application services are C++ only: hosts take them from Core (one made
// without services keeps its values and draws nothing).

%{
#include "studio/ConfettiManager.h"
#include "studio/DroneCamera.h"
#include "studio/Podium.h"
#include "studio/PodiumButton.h"
%}

%ignore ConfettiServices;
%ignore ConfettiManager::GetBursts;
%ignore ConfettiBurst;
%include "studio/ConfettiManager.h"
%extend ConfettiManager {
    // The live bursts, oldest first.
    int GetBurstCount() const { return int($self->GetBursts().size()); }
    glm::vec3 GetBurstOrigin(int index) const { return $self->GetBursts().at(size_t(index)).GetOrigin(); }
    glm::vec3 GetBurstDirection(int index) const
    {
        return $self->GetBursts().at(size_t(index)).GetDirection();
    }
}

%ignore DroneCameraServices;
%ignore DroneCamera::Frame;
%include "studio/DroneCamera.h"

%ignore PodiumServices;
%ignore PodiumButton::PodiumButton;
%ignore PodiumButton::SetCallback;
%ignore PodiumButton::Update;
%include "studio/PodiumButton.h"
%extend PodiumButton {
    // What grabbing and letting go of the button does.
    void Press() { if ($self->GetSphere()->onGrab) $self->GetSphere()->onGrab(); }
}
%ignore Podium::k_buttonParts;
%include "studio/Podium.h"
