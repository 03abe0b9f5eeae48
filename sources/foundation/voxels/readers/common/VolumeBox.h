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
// Readers of whole planes ask this before they assert that a box inside the volume
// is not whole planes (a caller's mistake), so that a box out of range (what a host
// may well ask) is an error of the read, not an assertion.
bool AcceptBoxInside(const char* kind, glm::ivec3 offset, glm::ivec3 size, glm::ivec3 volume);

// For readers that serve whole planes of any of their frames: the box inside the
// volume (AcceptBoxInside) and the frame one of `frames` (else a logged error), then
// whole planes, or else the assertion `notWholePlanes` ("Reading arbitrary block from
// tiff not supported").
bool AcceptWholePlanes(const char* kind, const char* notWholePlanes, glm::ivec3 offset,
                       glm::ivec3 size, glm::ivec3 volume, int frame, int frames);

// The part [lo, lo + count) of the box [offset, offset + size) that lies inside an
// image of `imageSize` voxels; false when none of it does.
bool ClipBox(glm::ivec3 offset, glm::ivec3 size, glm::ivec3 imageSize, glm::ivec3& lo,
             glm::ivec3& count);
} // namespace ReaderCommon
