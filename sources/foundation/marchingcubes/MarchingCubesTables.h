#pragma once
#include <array>
#include <cstdint>

// The classic 256-case marching-cubes tables over this corner and edge numbering:
// corners 0..7 at (0,0,0) (0,1,0) (1,1,0) (1,0,0) (0,0,1) (0,1,1) (1,1,1) (1,0,1);
// edges 0..3 join corners 0-1 1-2 2-3 3-0, edges 4..7 join 4-5 5-6 6-7 7-4, edges
// 8..11 join 0-4 1-5 2-6 3-7. Bit n of a case is set when corner n is inside.
namespace MarchingCubesTables
{
inline constexpr std::array<std::array<int, 2>, 12> k_edgeCorners{{{0, 1},
                                                                   {1, 2},
                                                                   {2, 3},
                                                                   {3, 0},
                                                                   {4, 5},
                                                                   {5, 6},
                                                                   {6, 7},
                                                                   {7, 4},
                                                                   {0, 4},
                                                                   {1, 5},
                                                                   {2, 6},
                                                                   {3, 7}}};

// Bit e is set when the corners of edge e lie on different sides.
constexpr std::array<uint16_t, 256> MakeEdgeTable()
{
    std::array<uint16_t, 256> table{};
    for (int c = 0; c < 256; ++c)
    {
        for (int e = 0; e < 12; ++e)
        {
            const int a = (c >> k_edgeCorners[e][0]) & 1;
            const int b = (c >> k_edgeCorners[e][1]) & 1;
            if (a != b)
            {
                table[c] = uint16_t(table[c] | (1u << e));
            }
        }
    }
    return table;
}
inline constexpr std::array<uint16_t, 256> k_edgeTable = MakeEdgeTable();

// Up to five triangles per case as edge triples, -1 terminated.
extern const int8_t k_triTable[256][16];
} // namespace MarchingCubesTables
