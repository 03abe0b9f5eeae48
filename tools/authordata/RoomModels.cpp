#include "RoomModels.h"

#include "ModelParts.h"

#include <string>

namespace
{
using ModelParts::AddBox;
using ModelParts::Part;

// A lit material of one colour under the id, keyed by "<id>Surface".
void AddColour(BdaeWriter::Model& model, const std::string& id, const glm::vec4& colour)
{
    ModelParts::AddColour(model, id, id + "Surface", colour);
}

// The room is 8 m square around the origin and 3 m high.
constexpr float kHalf = 4.0f;
constexpr float kHeight = 3.0f;
} // namespace

namespace RoomModels
{
// Nodes the engine looks up by name: the TV screen "TV" (unlit, showing the TV's picture)
// on its set "Plane014" against the +y wall; the floor "Plane007" and the low cabinets
// "Box001" to "Box003" under the TV, which stay when only the TV and floor are kept; the
// +x wall closed ("wall_px001") and with two windows ("wall_px002"), one of them shown;
// the ceiling lights "Object004" and "Object006" to "Object011", always fully lit; and the
// corners of the walking area (3 m square around the middle), "WalkingDummyMin" and
// "WalkingDummyMax".
BdaeWriter::Model Room()
{
    BdaeWriter::Model model;
    AddColour(model, "Wall", glm::vec4(0.82f, 0.80f, 0.76f, 1.0f));
    AddColour(model, "Floor", glm::vec4(0.45f, 0.36f, 0.28f, 1.0f));
    AddColour(model, "Cabinet", glm::vec4(0.30f, 0.30f, 0.32f, 1.0f));
    AddColour(model, "Light", glm::vec4(1.0f, 0.98f, 0.92f, 1.0f));
    ModelParts::AddUnlitTexture(model, "Screen", "TVScreen", "blank.pvr");

    AddBox(model, "FloorSlab", {kHalf, kHalf, 0.01f});
    AddBox(model, "WallX", {0.05f, kHalf, kHeight / 2.0f});
    AddBox(model, "WallY", {kHalf, 0.05f, kHeight / 2.0f});
    AddBox(model, "CeilingSlab", {kHalf, kHalf, 0.02f});
    AddBox(model, "Pier", {0.05f, 0.6f, kHeight / 2.0f});
    AddBox(model, "Sill", {0.05f, kHalf, 0.45f});
    AddBox(model, "Lintel", {0.05f, kHalf, 0.4f});
    AddBox(model, "TVSet", {0.85f, 0.04f, 0.55f});
    AddBox(model, "Cabinet", {0.6f, 0.25f, 0.25f});
    AddBox(model, "LightPanel", {0.3f, 0.3f, 0.01f});
    // The screen faces -y, into the room; its picture's first row at the bottom.
    const float w = 0.8f, h = 0.525f, y = -0.045f;
    model.geometries.push_back(
        {"ScreenQuad",
         {BdaeWriter::MakePart({{-w, y, -h}, {w, y, -h}, {-w, y, h}, {w, y, h}},
                               std::vector<glm::vec3>(4, glm::vec3(0.0f, -1.0f, 0.0f)),
                               {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, {0, 1, 2, 1, 3, 2}, "surface")}});

    std::vector<BdaeWriter::Node> nodes;
    nodes.push_back(Part("Plane007", "FloorSlab", {0.0f, 0.0f, -0.01f}, "Floor"));
    nodes.push_back(Part("ceiling", "CeilingSlab", {0.0f, 0.0f, kHeight + 0.02f}, "Wall"));
    nodes.push_back(Part("wall_nx", "WallX", {-kHalf, 0.0f, kHeight / 2.0f}, "Wall"));
    nodes.push_back(Part("wall_py", "WallY", {0.0f, kHalf, kHeight / 2.0f}, "Wall"));
    nodes.push_back(Part("wall_ny", "WallY", {0.0f, -kHalf, kHeight / 2.0f}, "Wall"));
    BdaeWriter::Node closed = Part("wall_px001", "WallX", {kHalf, 0.0f, kHeight / 2.0f}, "Wall");
    BdaeWriter::Node windows = Part("wall_px002", "", {kHalf, 0.0f, 0.0f}, "");
    windows.children = {Part("wall_px002_sill", "Sill", {0.0f, 0.0f, 0.45f}, "Wall"),
                        Part("wall_px002_lintel", "Lintel", {0.0f, 0.0f, kHeight - 0.4f}, "Wall")};
    for (float at : {-3.4f, 0.0f, 3.4f})
        windows.children.push_back(Part("wall_px002_pier" + std::to_string(windows.children.size()),
                                        "Pier", {0.0f, at, kHeight / 2.0f}, "Wall"));
    // The windows open at first: the closed wall is hidden until the sky asks for it.
    nodes.push_back(closed);
    nodes.push_back(windows);
    BdaeWriter::Node set = Part("Plane014", "TVSet", {0.0f, kHalf - 0.1f, 1.5f}, "Cabinet");
    set.children.push_back(Part("TV", "ScreenQuad", {0.0f, 0.0f, 0.0f}, "Screen"));
    nodes.push_back(set);
    for (int i = 0; i < 3; ++i)
        nodes.push_back(Part("Box00" + std::to_string(i + 1), "Cabinet",
                             {-1.3f + 1.3f * float(i), kHalf - 0.3f, 0.25f}, "Cabinet"));
    const char* lights[] = {"Object004", "Object006", "Object007", "Object008",
                            "Object009", "Object010", "Object011"};
    for (int i = 0; i < 7; ++i)
        nodes.push_back(Part(lights[i], "LightPanel",
                             {-2.4f + 0.8f * float(i), float(i % 2) * 1.6f - 0.8f, kHeight - 0.01f},
                             "Light"));
    nodes.push_back(Part("WalkingDummyMin", "", {-1.5f, -1.5f, 0.0f}, ""));
    nodes.push_back(Part("WalkingDummyMax", "", {1.5f, 1.5f, 0.0f}, ""));
    model.collada = BdaeWriter::Collada(nodes);
    return model;
}

// A long table for the rows of chairs that start at x = -2 (after the room's scale of 0.8).
BdaeWriter::Model ConferenceTable()
{
    BdaeWriter::Model model;
    AddColour(model, "Wood", glm::vec4(0.55f, 0.40f, 0.26f, 1.0f));
    AddBox(model, "Top", {4.4f, 0.75f, 0.04f});
    AddBox(model, "Foot", {3.8f, 0.1f, 0.45f});
    BdaeWriter::Node root = Part("ConferenceTable", "", {0.0f, 0.0f, 0.0f}, "");
    root.children = {Part("TableTop", "Top", {1.25f, 0.0f, 0.9f}, "Wood"),
                     Part("TableFoot", "Foot", {1.25f, 0.0f, 0.45f}, "Wood")};
    model.collada = BdaeWriter::Collada({root});
    return model;
}

// A round table for the circle of chairs of radius 1.3 (after the room's scale of 1.1).
BdaeWriter::Model RoundTable()
{
    BdaeWriter::Model model;
    AddColour(model, "Wood", glm::vec4(0.55f, 0.40f, 0.26f, 1.0f));
    model.geometries.push_back({"Disc", {BdaeWriter::UvSphere(1.0f, 48, 8, "surface")}});
    AddBox(model, "Pedestal", {0.08f, 0.08f, 0.33f});
    BdaeWriter::Node top = Part("TableTop", "Disc", {0.0f, 0.0f, 0.66f}, "Wood");
    top.scale = glm::vec3(0.75f, 0.75f, 0.03f);
    BdaeWriter::Node root = Part("RoundTable", "", {0.0f, 0.0f, 0.0f}, "");
    root.children = {top, Part("TablePedestal", "Pedestal", {0.0f, 0.0f, 0.33f}, "Wood")};
    model.collada = BdaeWriter::Collada({root});
    return model;
}

// The chair: a seat at knee height, the back on +x (the sitter looks along -x) and a stem.
BdaeWriter::Model OfficeChair()
{
    BdaeWriter::Model model;
    AddColour(model, "Fabric", glm::vec4(0.12f, 0.14f, 0.18f, 1.0f));
    AddColour(model, "Metal", glm::vec4(0.6f, 0.6f, 0.62f, 1.0f));
    AddBox(model, "Seat", {0.24f, 0.24f, 0.04f});
    AddBox(model, "Back", {0.03f, 0.22f, 0.25f});
    AddBox(model, "Stem", {0.03f, 0.03f, 0.21f});
    AddBox(model, "Base", {0.28f, 0.28f, 0.02f});
    BdaeWriter::Node root = Part("OfficeChair", "", {0.0f, 0.0f, 0.0f}, "");
    root.children = {Part("ChairSeat", "Seat", {0.0f, 0.0f, 0.46f}, "Fabric"),
                     Part("ChairBack", "Back", {0.22f, 0.0f, 0.77f}, "Fabric"),
                     Part("ChairStem", "Stem", {0.0f, 0.0f, 0.23f}, "Metal"),
                     Part("ChairBase", "Base", {0.0f, 0.0f, 0.02f}, "Metal")};
    model.collada = BdaeWriter::Collada({root});
    return model;
}
} // namespace RoomModels
