#include "keyframes/KeyFrameInterpolation.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace
{
// The knot distance of centripetal parameterisation: |b - a|^alpha, from the squared
// distance.
float KnotDistance(float squared, float alpha)
{
    return std::pow(squared, alpha * 0.5f);
}

template <typename T>
T Pyramid(const T& p0, const T& p1, const T& p2, const T& p3, float t1, float t2, float t3, float u)
{
    const float tau = t1 + u * (t2 - t1);
    const T a1 = ((t1 - tau) * p0 + tau * p1) / t1;
    const T a2 = ((t2 - tau) * p1 + (tau - t1) * p2) / (t2 - t1);
    const T a3 = ((t3 - tau) * p2 + (tau - t2) * p3) / (t3 - t2);
    const T b1 = ((t2 - tau) * a1 + tau * a2) / t2;
    const T b2 = ((t3 - tau) * a2 + (tau - t1) * a3) / (t3 - t1);
    return ((t2 - tau) * b1 + (tau - t1) * b2) / (t2 - t1);
}

float SquaredDistance(float a, float b)
{
    return (b - a) * (b - a);
}

float SquaredDistance(const glm::vec3& a, const glm::vec3& b)
{
    const glm::vec3 d = b - a;
    return glm::dot(d, d);
}

template <typename T> T CatmullRom(T p0, const T& p1, const T& p2, T p3, float u, float alpha)
{
    if (p0 == p1)
        p0 = p0 - T(0.01f);
    if (p3 == p2)
        p3 = p3 + T(0.01f);
    if (p1 == p2)
        return p1;
    const float t1 = KnotDistance(SquaredDistance(p0, p1), alpha);
    const float t2 = t1 + KnotDistance(SquaredDistance(p1, p2), alpha);
    const float t3 = t2 + KnotDistance(SquaredDistance(p2, p3), alpha);
    return Pyramid(p0, p1, p2, p3, t1, t2, t3, u);
}

KeyFramePose InterpolatePose(float u, int32_t tStart, const KeyFramePose& k1, int32_t tEnd,
                             const KeyFramePose& k2, int32_t t, const KeyFramePose& k0,
                             const KeyFramePose& k3)
{
    KeyFramePose out;
    out.position = CatmullRomVec3(k0.position, k1.position, k2.position, k3.position, u, 0.5f);
    glm::quat q0 = k0.rotation;
    const glm::quat q1 = k1.rotation;
    glm::quat q2 = k2.rotation;
    glm::quat q3 = k3.rotation;
    if (glm::dot(q2, q1) < 0.0f)
        q2 = -q2;
    if (glm::dot(q0, q1) < 0.0f)
        q0 = -q0;
    if (glm::dot(q3, q2) < 0.0f)
        q3 = -q3;
    out.rotation = CatmullRomQuat(tStart, q1, tEnd, q2, t, q0, q3);
    out.scale = CatmullRomScalar(k0.scale, k1.scale, k2.scale, k3.scale, u, 0.5f);
    return out;
}

KeyFramePose SmoothStepPose(float m, const KeyFramePose& a, const KeyFramePose& b)
{
    KeyFramePose out;
    out.position = a.position + (b.position - a.position) * m;
    out.scale = a.scale + (b.scale - a.scale) * m;
    out.rotation = glm::slerp(a.rotation, b.rotation, m);
    return out;
}
} // namespace

float KeyFrameFraction(int32_t tStart, int32_t tEnd, int32_t t)
{
    return float(t - tStart) / float(tEnd - tStart);
}

float SmoothStep(float u)
{
    return 3.0f * u * u - 2.0f * u * u * u;
}

float CatmullRomScalar(float p0, float p1, float p2, float p3, float u, float alpha)
{
    return CatmullRom(p0, p1, p2, p3, u, alpha);
}

glm::vec3 CatmullRomVec3(const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2,
                         const glm::vec3& p3, float u, float alpha)
{
    return CatmullRom(p0, p1, p2, p3, u, alpha);
}

glm::quat CatmullRomQuat(int32_t tStart, const glm::quat& p1, int32_t tEnd, const glm::quat& p2,
                         int32_t t, const glm::quat& p0, const glm::quat& p3)
{
    const float u = KeyFrameFraction(tStart, tEnd, t);
    glm::quat q;
    for (int i = 0; i < 4; ++i)
        q[i] = CatmullRomScalar(p0[i], p1[i], p2[i], p3[i], u, 0.5f);
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (!(length > 0.0f))
        return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    return glm::quat(q.w / length, q.x / length, q.y / length, q.z / length);
}

CameraKeyFrame InterpolateCameraKeyFrames(int32_t tStart, const CameraKeyFrame& k1, int32_t tEnd,
                                          const CameraKeyFrame& k2, int32_t t,
                                          const CameraKeyFrame& k0, const CameraKeyFrame& k3)
{
    const float u = KeyFrameFraction(tStart, tEnd, t);
    CameraKeyFrame out;
    out.primary =
        InterpolatePose(u, tStart, k1.primary, tEnd, k2.primary, t, k0.primary, k3.primary);
    out.secondary =
        InterpolatePose(u, tStart, k1.secondary, tEnd, k2.secondary, t, k0.secondary, k3.secondary);
    return out;
}

CameraKeyFrame SmoothStepCameraKeyFrames(int32_t tStart, const CameraKeyFrame& k1, int32_t tEnd,
                                         const CameraKeyFrame& k2, int32_t t)
{
    const float m = SmoothStep(KeyFrameFraction(tStart, tEnd, t));
    CameraKeyFrame out;
    out.primary = SmoothStepPose(m, k1.primary, k2.primary);
    out.secondary = SmoothStepPose(m, k1.secondary, k2.secondary);
    return out;
}

glm::vec3 SmoothStepVec3(int32_t tStart, const glm::vec3& a, int32_t tEnd, const glm::vec3& b,
                         int32_t t)
{
    return a + (b - a) * SmoothStep(KeyFrameFraction(tStart, tEnd, t));
}

CameraKeyFrame DecomposePose(const glm::mat4& m)
{
    CameraKeyFrame out;
    out.primary.position = glm::vec3(m[3]);
    const float scale = glm::length(m[0]);
    out.primary.scale = scale;
    if (scale > 0.0f && std::isfinite(scale))
    {
        const glm::mat3 rotation(glm::vec3(m[0]) / scale, glm::vec3(m[1]) / scale,
                                 glm::vec3(m[2]) / scale);
        out.primary.rotation = glm::quat_cast(rotation);
    }
    out.secondary.scale = 0.0f;
    return out;
}

glm::mat4 ComposePose(const KeyFramePose& pose)
{
    return glm::translate(glm::mat4(1.0f), pose.position) * glm::mat4_cast(pose.rotation) *
           glm::scale(glm::mat4(1.0f), glm::vec3(pose.scale));
}
