#pragma once
#include "common/VeApi.h"

#include <glm/glm.hpp>
#include <string>
#include <vector>

// The arithmetic of the cut-plane tool, apart from any project or renderer. Planes are
// (n, w) and keep the points p with n.p + w >= 0; boxes are given by their corners.

// The signed unit vector of the component of largest magnitude (the first of equal ones); a
// component that is not positive gives -1, so the zero vector gives (-1, 0, 0).
VE_API glm::vec3 NearestAxis(const glm::vec3& v);

// Where the plane crosses the twelve box edges: an edge from its start corner s along one
// axis keeps s + t e for 0 < t <= 1 (a corner is counted by the edges that end there). The
// edges along x come first, then y, then z, each from the corners (min, min), (max, min),
// (min, max), (max, max) of the other two axes.
VE_API std::vector<glm::vec3> IntersectBoxWithPlane(const glm::vec4& plane, const glm::vec3& min,
                                                    const glm::vec3& max);

// The four box corners nearest to the plane.
VE_API std::vector<glm::vec3> NearestBoxCorners(const glm::vec4& plane, const glm::vec3& min,
                                                const glm::vec3& max);

// The outline of a plane's cut through the box: consecutive duplicates removed, the points
// after the first put in turning order around the normal (clockwise seen from the side it
// points to) by their angle about the points' centre, which is a strict weak order whatever
// the points, and consecutive duplicates removed again. An empty list stays empty.
VE_API void OrderOutline(std::vector<glm::vec3>& points, const glm::vec3& normal);

// The slice a snapped cut shows: the axis the normal lies along (its first component above
// 0.5 in magnitude) and round(tip / voxel size + voxels / 2), clamped to 0 ... voxels.
struct SliceLabel
{
    int axis = 0;
    int slice = 0;
};
VE_API SliceLabel SliceAt(const glm::vec3& tip, const glm::vec3& snappedNormal,
                          const glm::ivec3& voxels, const glm::vec3& voxelSize);
// "XY Slice 12" and the like.
VE_API std::string SliceText(const SliceLabel& label);

// The slab width's range [smallest voxel size, 0.2 x the length of the project's dimensions]
// and one hundredth of it, the dial's step.
struct SlabWidthRange
{
    float low = 0.0f;
    float high = 0.0f;
    float step = 0.0f;
    float Clamp(float width) const;
};
VE_API SlabWidthRange SlabWidthRangeOf(const glm::vec3& dimensions, const glm::vec3& voxelSize);

// The raw-data patch: the square of `edge` (world units) centred on `centre` in the XZ plane
// of `pose` (both in project coordinates) carried into the world by `projectToWorld`: three of
// its corners (for the slice renderer: first, then along the image's x, then along its y) and
// the slice frame whose inverse renders the volume onto it.
struct PatchFrame
{
    glm::vec3 corners[3];
    glm::mat4 slice{1.0f};
};
VE_API PatchFrame PatchFrameOf(const glm::mat4& projectToWorld, const glm::vec3& centre,
                               const glm::mat4& pose, float edge);

// A plane every component of which is finite and whose normal is not zero.
VE_API bool IsUsablePlane(const glm::vec4& plane);
