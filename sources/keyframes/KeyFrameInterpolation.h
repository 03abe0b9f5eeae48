#pragma once
#include "common/VeApi.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

// The numerical kernel of the key-frame movies: the pose record of a key frame, the
// centripetal Catmull-Rom spline that glides between key frames, the smoothstep blend of
// secondary transforms and the split of a 4x4 transform into a pose. Every function is
// pure. Times are integer milliseconds; callers guarantee tEnd > tStart.

// A rigid transform with a uniform scale. The rotation is glm's quaternion (stored x, y,
// z, w); the identity pose is position 0, rotation (0, 0, 0, 1), scale 1.
struct VE_API KeyFramePose
{
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float scale = 1.0f;
};

// The value of a camera key frame: the primary pose and a secondary one that the camera
// track keeps at the identity but stores and interpolates like the primary.
struct VE_API CameraKeyFrame
{
    KeyFramePose primary;
    KeyFramePose secondary;
};

// Centripetal Catmull-Rom (Barry-Goldman pyramid) at fraction u between P1 and P2. An
// outer point equal to its neighbour is moved 0.01 outwards first; P1 equal to P2 gives
// P1.
VE_API float CatmullRomScalar(float p0, float p1, float p2, float p3, float u, float alpha);
VE_API glm::vec3 CatmullRomVec3(const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2,
                                const glm::vec3& p3, float u, float alpha);
// Component-wise Catmull-Rom of four quaternions (alpha 0.5), normalised; the identity
// when all four components come out 0. The caller aligns the hemispheres.
VE_API glm::quat CatmullRomQuat(int32_t tStart, const glm::quat& p1, int32_t tEnd,
                                const glm::quat& p2, int32_t t, const glm::quat& p0,
                                const glm::quat& p3);

// The spline between k1 (at tStart) and k2 (at tEnd) with k0 and k3 as the outer points
// (k1 and k2 where there are none); quaternions go the short way.
VE_API CameraKeyFrame InterpolateCameraKeyFrames(int32_t tStart, const CameraKeyFrame& k1,
                                                 int32_t tEnd, const CameraKeyFrame& k2, int32_t t,
                                                 const CameraKeyFrame& k0,
                                                 const CameraKeyFrame& k3);
// Eased two-point blend: positions and scales mixed, rotations slerped, at smoothstep(u).
VE_API CameraKeyFrame SmoothStepCameraKeyFrames(int32_t tStart, const CameraKeyFrame& k1,
                                                int32_t tEnd, const CameraKeyFrame& k2, int32_t t);
VE_API glm::vec3 SmoothStepVec3(int32_t tStart, const glm::vec3& a, int32_t tEnd,
                                const glm::vec3& b, int32_t t);

// The pose of m in primary: translation column, scale the length of the first column,
// rotation of the unscaled columns. The secondary pose is position 0, rotation identity,
// scale 0. A matrix whose first column is zero (a head never placed) gives the identity
// rotation with scale 0, never a pose of NaNs.
VE_API CameraKeyFrame DecomposePose(const glm::mat4& m);
// translate(position) * rotation * scale(scale): the inverse of DecomposePose.
VE_API glm::mat4 ComposePose(const KeyFramePose& pose);

// s(u) = 3u^2 - 2u^3 and u = (t - tStart) / (tEnd - tStart), in float.
VE_API float KeyFrameFraction(int32_t tStart, int32_t tEnd, int32_t t);
VE_API float SmoothStep(float u);
