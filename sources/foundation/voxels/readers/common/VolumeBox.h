#pragma once
#include <glm/vec3.hpp>

// What the readers of volumes that serve any box at any resolution level have in
// common.
namespace ReaderCommon
{
// Whether a read of `size` voxels of `frame` at `level` can be served by a volume of
// `frames` frames and `levels` levels: false, logged, when the size is not positive
// or the frame or level is not the volume's. `kind` names the reader in messages
// ("HDF5"), `container` what it reads ("file").
bool AcceptBoxRequest(const char* kind, const char* container, glm::ivec3 size, int frame,
                      int level, int frames, int levels);

// Whether the box [offset, offset + size) holds voxels and lies inside a volume of
// `volume` voxels: false, logged as an error naming the reader (`kind`), when not.
bool AcceptBoxInside(const char* kind, glm::ivec3 offset, glm::ivec3 size, glm::ivec3 volume);

// For readers that serve whole planes of any of their frames: the box inside the
// volume (AcceptBoxInside) and the frame one of `frames` (else a logged error), then
// whole planes, or else the error `notWholePlanes` ("Reading arbitrary block from tiff
// not supported"). Boxes come from hosts as well as from the engine, so a part of a plane
// is refused as a failed read, not as a programming error that asks the user.
bool AcceptWholePlanes(const char* kind, const char* notWholePlanes, glm::ivec3 offset,
                       glm::ivec3 size, glm::ivec3 volume, int frame, int frames);

// The part [lo, lo + count) of the box [offset, offset + size) that lies inside an
// image of `imageSize` voxels; false when none of it does.
bool ClipBox(glm::ivec3 offset, glm::ivec3 size, glm::ivec3 imageSize, glm::ivec3& lo,
             glm::ivec3& count);
} // namespace ReaderCommon
