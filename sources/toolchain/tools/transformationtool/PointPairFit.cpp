#include "toolchain/tools/transformationtool/PointPairFit.h"

#include <Eigen/Dense>
#include <cmath>
#include <glm/gtc/quaternion.hpp>

namespace
{
bool FinitePoint(const glm::vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
} // namespace

std::optional<glm::mat4> FitPointPairs(const std::vector<PointPair>& pairs)
{
    const size_t n = pairs.size();
    if (n < 3)
        return std::nullopt;
    Eigen::Matrix3Xd from(3, Eigen::Index(n));
    Eigen::Matrix3Xd to(3, Eigen::Index(n));
    for (size_t i = 0; i < n; ++i)
    {
        if (!FinitePoint(pairs[i].first) || !FinitePoint(pairs[i].second))
            return std::nullopt;
        for (int c = 0; c < 3; ++c)
        {
            from(c, Eigen::Index(i)) = double(pairs[i].first[c]);
            to(c, Eigen::Index(i)) = double(pairs[i].second[c]);
        }
    }
    const Eigen::Vector3d meanFrom = from.rowwise().mean();
    const Eigen::Vector3d meanTo = to.rowwise().mean();
    from.colwise() -= meanFrom;
    to.colwise() -= meanTo;
    const double spreadFrom = from.squaredNorm() / double(n);
    const double spreadTo = to.squaredNorm() / double(n);
    if (!(spreadFrom > 0.0) || !(spreadTo > 0.0))
        return std::nullopt;

    const Eigen::Matrix3d covariance = to * from.transpose() / double(n);
    Eigen::JacobiSVD<Eigen::Matrix3d> svd(covariance, Eigen::ComputeFullU | Eigen::ComputeFullV);
    const Eigen::Vector3d sigma = svd.singularValues();
    // Points on one line (or one point) leave the turn about that line open.
    if (!(sigma(1) > 1e-9 * sigma(0)))
        return std::nullopt;
    Eigen::Vector3d sign(1.0, 1.0, 1.0);
    if (svd.matrixU().determinant() * svd.matrixV().determinant() < 0.0)
        sign(2) = -1.0;
    const Eigen::Matrix3d rotation = svd.matrixU() * sign.asDiagonal() * svd.matrixV().transpose();
    const double scale = sigma.dot(sign) / spreadFrom;
    const Eigen::Vector3d translation = meanTo - scale * rotation * meanFrom;

    glm::mat4 result(1.0f);
    for (int c = 0; c < 3; ++c)
    {
        for (int r = 0; r < 3; ++r)
            result[c][r] = float(scale * rotation(r, c));
        result[3][c] = float(translation(c));
    }
    return result;
}

glm::vec4 RotationBetween(const glm::vec3& a, const glm::vec3& b)
{
    const glm::vec3 c = glm::cross(a, b);
    // |a||b| in place of 1 keeps the angle right for vectors of any length.
    const glm::vec4 q(c, glm::length(a) * glm::length(b) + glm::dot(a, b));
    const float length = glm::length(q);
    if (!(length > 0.0f) || !std::isfinite(length))
        return glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    return q / length;
}

glm::vec4 QuatMix(const glm::vec4& x, const glm::vec4& y, float t)
{
    const float d = glm::dot(x, y);
    if (d > 0.9999999f)
        return x + (y - x) * t;
    const float theta = std::acos(glm::clamp(d, -1.0f, 1.0f));
    const float s = std::sin(theta);
    if (!(std::abs(s) > 0.0f))
        return x;
    return (std::sin((1.0f - t) * theta) * x + std::sin(t * theta) * y) / s;
}

glm::mat4 QuatToMatrix(const glm::vec4& q)
{
    return glm::mat4_cast(glm::quat(q.w, q.x, q.y, q.z));
}
