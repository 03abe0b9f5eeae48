#include "panoramaprojection/PanoramaProjection.h"
#include "logging/Print.h"

#include <cmath>
#include <new>

namespace
{
constexpr double kPi = 3.141592653589793;
constexpr double kTwoOverPi = 0.6366197723675814;
constexpr double kOneOverTwoPi = 0.15915494309189535;
constexpr double kOneOverPi = 0.3183098861837907;
// pi / 40: the boundary shift of a face of one pixel.
constexpr double kToleranceTimesFace = 0.07853981633974483;
constexpr int kSamples = 16;
} // namespace

PanoramaProjection::~PanoramaProjection() = default;

bool PanoramaProjection::Configure(unsigned faceSize, double verticalFov, double horizontalFov)
{
    const auto width = uint32_t(horizontalFov * kTwoOverPi * double(faceSize));
    const auto height = uint32_t(verticalFov * kTwoOverPi * double(faceSize));
    if (faceSize == 0 || width == 0 || height == 0 || verticalFov < 0.01 || verticalFov > kPi ||
        horizontalFov < 0.01 || horizontalFov > 2.0 * kPi)
    {
        VE_LOG_ERROR("A panorama of faces of %u pixels over %g x %g radians cannot be made: the "
                     "faces must have pixels and the extents lie within 0.01 to pi (vertical) "
                     "and 0.01 to 2 pi (horizontal)",
                     faceSize, horizontalFov, verticalFov);
        return false;
    }
    m_faceWidth = int32_t(faceSize);
    m_faceHeight = int32_t(faceSize);
    m_halfFace = double(faceSize) * 0.5;
    m_verticalFov = verticalFov;
    m_horizontalFov = horizontalFov;
    m_width = width;
    m_height = height;
    m_tolerance = kToleranceTimesFace / double(faceSize);
    m_horizontalScale = horizontalFov * kOneOverTwoPi;
    m_verticalScale = verticalFov * kOneOverPi;
    return true;
}

void PanoramaProjection::Direction(double x, double y, double& outX, double& outY, double& outZ)
{
    const double a = (2.0 * x / double(m_width) - 1.0) * m_horizontalScale;
    const double b = (2.0 * y / double(m_height) - 1.0) * m_verticalScale;
    m_longitude = a * kPi;
    m_latitude = b * kPi / 2.0;
    m_x = std::cos(m_latitude) * std::cos(m_longitude);
    m_y = std::sin(m_latitude);
    m_z = std::cos(m_latitude) * std::sin(m_longitude);

    // Each interval excludes its lower end and includes its upper one.
    const double t = m_tolerance;
    const double lambda = m_longitude;
    if (lambda > -kPi / 4.0 - t && lambda <= kPi / 4.0 - t)
    {
        m_face = 2;
        m_faceLongitude = lambda;
    }
    else if (lambda > -3.0 * kPi / 4.0 - t && lambda <= -kPi / 4.0 - t)
    {
        m_face = 1;
        m_faceLongitude = lambda + kPi / 2.0;
    }
    else if (lambda > kPi / 4.0 - t && lambda <= 3.0 * kPi / 4.0 - t)
    {
        m_face = 3;
        m_faceLongitude = lambda - kPi / 2.0;
    }
    else
    {
        m_face = 4;
        m_faceLongitude = lambda > 0.0 ? lambda - kPi : lambda + kPi;
    }
    // Above the top edge of the side face at this longitude lies the top face.
    m_edgeLatitude = std::atan2(1.0, 1.0 / std::cos(m_faceLongitude));
    if (m_latitude > m_edgeLatitude)
    {
        m_face = 5;
    }
    else if (m_latitude < -m_edgeLatitude)
    {
        m_face = 0;
    }
    outX = m_x;
    outY = m_y;
    outZ = m_z;
}

void PanoramaProjection::FacePosition()
{
    const double s = m_halfFace;
    double p = 0.0;
    double q = 0.0;
    double angle = 0.0;
    switch (m_face)
    {
    case 2:
        p = s * m_z / m_x;
        q = s * m_y / m_x;
        break;
    case 1:
        p = s * m_x / m_z;
        q = s * m_y / m_z;
        angle = kPi;
        break;
    case 3:
        p = s * m_y / m_z;
        q = s * m_x / m_z;
        angle = kPi / 2.0;
        break;
    case 4:
        p = s * m_y / m_x;
        q = s * m_z / m_x;
        angle = -kPi / 2.0;
        break;
    case 5:
        p = s * m_x / m_y;
        q = s * m_z / m_y;
        angle = -kPi / 2.0;
        break;
    default:
        p = s * m_z / m_y;
        q = s * m_x / m_y;
        angle = kPi;
        break;
    }
    // The rounding residues of the double-precision cosine and sine (sin pi is not 0)
    // are part of the table.
    const double c = std::cos(angle);
    const double sn = std::sin(angle);
    m_scratch = p * c - q * sn;
    m_u = s + m_scratch;
    m_v = s + (p * sn + q * c);
}

bool PanoramaProjection::BuildTable()
{
    m_table.reset();
    if (m_width == 0 || m_height == 0)
    {
        VE_LOG_ERROR("The panorama's sample table cannot be built before its size is set");
        return false;
    }
    const size_t entries = size_t(m_width) * m_height * kSamples;
    m_table.reset(new (std::nothrow) PanoramaSample[entries]);
    if (!m_table)
    {
        VE_LOG_ERROR("No memory for the panorama's sample table of %u x %u pixels (%zu bytes)",
                     m_width, m_height, entries * sizeof(PanoramaSample));
        return false;
    }
    PanoramaSample* entry = m_table.get();
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    for (uint32_t k = 0; k < m_width; ++k)
    {
        for (uint32_t l = 0; l < m_height; ++l)
        {
            for (int j = 0; j < kSamples; ++j)
            {
                const float sx = float(k) - 0.375f + float(j % 4) * 0.25f;
                const float sy = float(l) - 0.375f + float(j / 4) * 0.25f;
                Direction(double(sx), double(sy), x, y, z);
                FacePosition();
                *entry++ = PanoramaSample{m_face, m_u, m_v};
            }
        }
    }
    return true;
}
