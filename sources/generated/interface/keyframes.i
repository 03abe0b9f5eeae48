// sources/keyframes: the key-frame movies. Hosts reach the manager through Core
// (Core::GetKeyFrameManager) or make one over a Core, drive its time line, and read and
// edit its two tracks; the interpolation kernels, the pose records and the world-state
// blend are bound for scripts that shape or check a movie.

%{
#include "keyframes/KeyFrameInterpolation.h"
#include "keyframes/ITrack.h"
#include "keyframes/TrackStorage.h"
#include "keyframes/CameraTrack.h"
#include "keyframes/WorldStateTrack.h"
#include "keyframes/WorldStateBlend.h"
#include "keyframes/KeyFrameManager.h"
// The host's form of the capture's quality switch (projects.i) takes the volume project.
#include "projects/voxelproject/VoxelProject.h"
%}

%shared_ptr(ITrack)
%shared_ptr(CameraTrack)
%shared_ptr(WorldStateTrack)

%include "keyframes/KeyFrameInterpolation.h"
%include "keyframes/ITrack.h"

// The stored forms are the tracks' own business; hosts see the key-frame records.
%ignore KeyFrameStorage::EncodeCameraTrack;
%ignore KeyFrameStorage::DecodeCameraTrack;
%ignore KeyFrameStorage::EncodeWorldStateTrack;
%ignore KeyFrameStorage::DecodeWorldStateTrack;
%include "keyframes/TrackStorage.h"

%include "keyframes/CameraTrack.h"
%include "keyframes/WorldStateTrack.h"

// Parsed JSON values have no host form: the uniforms blend inside BlendWorldStates.
%ignore BlendUniformJson;
%include "keyframes/WorldStateBlend.h"

// Hosts hand the volume project itself (projects.i binds these two over VoxelProject); the
// engine's own view of a project is not bound.
%ignore KeyFrameManager::SaveStrideAndFoveation(KeyFrameProject*);
%ignore KeyFrameManager::RecoverStrideAndFoveation(KeyFrameProject*);
// Hosts reach the rotation handle through the object scene's group "Default".
%ignore KeyFrameManager::GetRotationHandle;
%include "keyframes/KeyFrameManager.h"

// Scripts reach each track as its own class (GetKeyFrameTrack hands out the interface).
%extend KeyFrameManager {
    std::shared_ptr<CameraTrack> GetCameraTrack() const
    {
        return std::static_pointer_cast<CameraTrack>($self->GetKeyFrameTrack(0));
    }
    std::shared_ptr<WorldStateTrack> GetWorldStateTrack() const
    {
        return std::static_pointer_cast<WorldStateTrack>($self->GetKeyFrameTrack(1));
    }
}
