// sources/projects: how a project is placed in the room.

%{
#include "projects/ITransformation.h"
#include "projects/UserCoordinateFrameTransformation.h"
%}

// The box comes back through two vectors the caller passes; the drawing of the box
// needs the engine's geometry renderer, which hosts do not hold.
%ignore ITransformation::DrawBoundingBox;
%ignore UserCoordinateFrameTransformation::DrawBoundingBox;
%ignore UserCoordinateFrameTransformation::k_roomCentre;
%ignore UserCoordinateFrameTransformation::k_pinnedOffset;

%include "projects/ITransformation.h"
%include "projects/UserCoordinateFrameTransformation.h"
