#pragma once
#include <cstdint>
#include <memory>

// One sample of an output pixel: the cube face to read (0 down, 1 left, 2 forward,
// 3 right, 4 back, 5 up) and the position on it in pixels, from 0 to the face size.
struct PanoramaSample
{
    int32_t face = 0;
    double u = 0.0;
    double v = 0.0;
};

// The map from an equirectangular panorama to the six square faces of a cube rendered
// around the camera: for every output pixel, 16 sub-pixel samples (a 4 x 4 grid at
// quarter-pixel spacing centred on the pixel), each a face and a position on it. The
// table is built once per capture so that resampling a video frame is a table walk.
//
// Directions: x forward (face 2), y up (face 5), z right (face 3). Output column 0 lies
// at longitude -horizontal/2, row 0 at latitude -vertical/2 (downward). Face boundaries
// are shifted by a small tolerance towards negative longitudes so that positions
// truncated to pixels stay within 0 to n - 1 on the face they are assigned to.
class PanoramaProjection
{
public:
    PanoramaProjection() = default;
    ~PanoramaProjection();
    PanoramaProjection(const PanoramaProjection&) = delete;
    PanoramaProjection& operator=(const PanoramaProjection&) = delete;

    // Face size n and the vertical and horizontal extents in radians: the output is
    // truncate(horizontal x 2/pi x n) wide and truncate(vertical x 2/pi x n) high. A zero
    // size, a vertical extent outside [0.01, pi] or a horizontal one outside [0.01, 2 pi]
    // changes nothing, logs why and returns false.
    bool Configure(unsigned faceSize, double verticalFov, double horizontalFov);

    // The unit direction of the output position (column x, row y, fractional); chooses
    // its face (GetFace) and keeps the angles of the sample.
    void Direction(double x, double y, double& outX, double& outY, double& outZ);

    // (Re)builds the table of width x height x 16 samples. False, with the table empty
    // and the reason logged, before a successful Configure or when the memory is lacking.
    bool BuildTable();

    uint32_t GetWidth() const { return m_width; }
    uint32_t GetHeight() const { return m_height; }
    int GetFaceSize() const { return m_faceWidth; }
    double GetVerticalFov() const { return m_verticalFov; }
    double GetHorizontalFov() const { return m_horizontalFov; }
    double GetTolerance() const { return m_tolerance; }
    double GetHorizontalScale() const { return m_horizontalScale; }
    double GetVerticalScale() const { return m_verticalScale; }

    // The sample last computed by Direction (face) and BuildTable (face, u, v).
    int GetFace() const { return m_face; }
    double GetU() const { return m_u; }
    double GetV() const { return m_v; }

    // Entry index = (column x height + row) x 16 + sample; null until built.
    const PanoramaSample* GetTable() const { return m_table.get(); }
    const PanoramaSample& GetSample(uint32_t column, uint32_t row, int sample) const
    {
        return m_table[(size_t(column) * m_height + row) * 16 + size_t(sample)];
    }

private:
    // The position on the chosen face of the direction last computed (m_u, m_v).
    void FacePosition();

    int32_t m_faceWidth = 0;
    int32_t m_faceHeight = 0;
    double m_halfFace = 0.0;
    double m_verticalFov = 0.0;
    double m_horizontalFov = 0.0;
    uint32_t m_height = 0;
    uint32_t m_width = 0;
    int32_t m_face = 2;
    double m_u = 0.0;
    double m_v = 0.0;
    double m_faceLongitude = 0.0;
    double m_tolerance = 0.001;
    double m_horizontalScale = 1.0;
    double m_verticalScale = 1.0;
    double m_scratch = 1.0;
    double m_x = 0.0;
    double m_y = 0.0;
    double m_z = 0.0;
    double m_longitude = 0.0;
    double m_latitude = 0.0;
    double m_edgeLatitude = 0.0;
    std::unique_ptr<PanoramaSample[]> m_table;
};
