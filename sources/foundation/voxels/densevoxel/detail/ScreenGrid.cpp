#include "foundation/voxels/densevoxel/detail/ScreenGrid.h"

#include <cmath>

namespace ScreenGrid
{
std::vector<float> BuildGrid(int columns, int rows, float k)
{
    std::vector<float> vertices;
    vertices.reserve(size_t(columns) * size_t(rows) * 4);
    const float stepX = 2.0f / float(columns - 1);
    const float stepY = 2.0f / float(rows - 1);
    for (int i = 0; i < rows; ++i)
    {
        for (int j = 0; j < columns; ++j)
        {
            const float u = float(j) * stepX - 1.0f;
            const float v = float(i) * stepY - 1.0f;
            const float d = std::sqrt(u * u + v * v);
            const float f = 1.0f / ((1.0f / k) * (1.0f - d) + d);
            float x = u * f;
            float y = v * f;
            if (k != 1.0f)
            {
                x += j == 0 ? -stepX : j == columns - 1 ? stepX : 0.0f;
                y += i == 0 ? -stepY : i == rows - 1 ? stepY : 0.0f;
            }
            else
            {
                x = j == 0 ? -1.0f : j == columns - 1 ? 1.0f : x;
                y = i == 0 ? -1.0f : i == rows - 1 ? 1.0f : y;
            }
            vertices.insert(vertices.end(), {x, y, u, v});
        }
    }
    return vertices;
}

std::vector<uint16_t> BuildIndices(int columns, int rows)
{
    std::vector<uint16_t> indices;
    if (columns < 2 || rows < 2)
        return indices;
    indices.reserve(size_t(columns - 1) * size_t(rows - 1) * 6);
    for (int r = 0; r + 1 < rows; ++r)
    {
        for (int c = 0; c + 1 < columns; ++c)
        {
            const int v = r * columns + c;
            for (int index : {v, v + 1, v + columns, v + 1, v + 1 + columns, v + columns})
                indices.push_back(uint16_t(index));
        }
    }
    return indices;
}

std::vector<uint16_t> BuildCornerIndices(int columns, int rows)
{
    if (columns < 2 || rows < 2)
        return {};
    const int topRight = columns - 1, bottomLeft = (rows - 1) * columns,
              bottomRight = rows * columns - 1;
    return {0,
            uint16_t(topRight),
            uint16_t(bottomLeft),
            uint16_t(topRight),
            uint16_t(bottomRight),
            uint16_t(bottomLeft)};
}
} // namespace ScreenGrid
