#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A neuron skeleton as one plain value: numbered points (vertices) with a position, a
// radius and a structure type, directed parent-to-child edges, the ids read as roots and
// the comment lines of the text it came from. Nothing here checks that ids are unique or
// that edges name existing vertices: readers and the skeleton manager decide that.
namespace SWCP
{
struct Vertex
{
    Vertex() = default;
    Vertex(int64_t id_, int32_t type_, double x_, double y_, double z_, float radius_)
        : id(id_), x(x_), y(y_), z(z_), radius(radius_), type(type_)
    {
    }

    int64_t id = 0;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    float radius = 0.0f;
    // The SWC structure type; names come from the setting "swcTypes".
    int32_t type = 0;
    // The proof-reading mark.
    bool visited = false;
};

struct Edge
{
    Edge() = default;
    Edge(int64_t idParent_, int64_t idChild_) : idParent(idParent_), idChild(idChild_) {}

    int64_t idParent = 0;
    int64_t idChild = 0;
};

struct Graph
{
    // Ids of the vertices read with parent -1.
    std::vector<int64_t> rootIDs;
    std::vector<Vertex> vertices;
    // One per vertex that has a parent, from the parent to the vertex.
    std::vector<Edge> edges;
    // Comment lines without their "#" and line break.
    std::vector<std::string> meta;
};
} // namespace SWCP
