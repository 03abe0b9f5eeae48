// A peer's avatar file is checked whole before anything of it is used: every fault the
// drawing would turn into a read or write past a buffer, a recursion without end or an
// unbound morph target is refused with its reason.
#include "avatarmanager/AvatarModel.h"
#include "support/AvatarModels.h"

#include <functional>
#include <gtest/gtest.h>

using AvatarTest::HeadModel;
using AvatarTest::WriteGlb;

namespace
{
Ve::Status LoadGlb(const std::string& bytes, tinygltf::Model& model)
{
    return Avatar::LoadAvatarModel(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                   model);
}

// Makes accessor `target` sparse: one entry at `index` of the positions of view `values`.
void MakeSparse(tinygltf::Model& model, int target, uint32_t index)
{
    const size_t at = model.buffers[0].data.size();
    const auto* bytes = reinterpret_cast<const unsigned char*>(&index);
    model.buffers[0].data.insert(model.buffers[0].data.end(), bytes, bytes + 4);
    AvatarTest::AppendFloats(model.buffers[0].data, {0, -0.2f, 0});
    const int indexView = AvatarTest::AddView(model, at, 4, 0);
    const int valueView = AvatarTest::AddView(model, at + 4, 12, 0);
    tinygltf::Accessor& accessor = model.accessors[size_t(target)];
    accessor.sparse.isSparse = true;
    accessor.sparse.count = 1;
    accessor.sparse.indices.bufferView = indexView;
    accessor.sparse.indices.byteOffset = 0;
    accessor.sparse.indices.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
    accessor.sparse.values.bufferView = valueView;
    accessor.sparse.values.byteOffset = 0;
}
} // namespace

TEST(AvatarModel, TheServicesAvatarLoadsWithItsSevenTargetsAndTheLowExpressionColumn)
{
    tinygltf::Model model;
    const Ve::Status status = LoadGlb(WriteGlb(HeadModel()), model);
    ASSERT_TRUE(status.IsOk()) << status.Reason();
    ASSERT_EQ(model.meshes.size(), 1u);
    EXPECT_EQ(model.meshes[0].name, "Wolf3D_Head");
    EXPECT_EQ(model.meshes[0].primitives[0].targets.size(), 7u);
    EXPECT_EQ(Avatar::HighestExpressionTarget(model), 6);

    // A sparse target inside its accessor is fine, and so is one without a view of 12-byte values.
    tinygltf::Model sparse = HeadModel();
    MakeSparse(sparse, 2, 3);
    EXPECT_TRUE(Avatar::CheckAvatarModel(sparse).IsOk());
    sparse.accessors[2].bufferView = -1;
    EXPECT_TRUE(Avatar::CheckAvatarModel(sparse).IsOk())
        << Avatar::CheckAvatarModel(sparse).Reason();
}

TEST(AvatarModel, EveryFaultIsRefusedWithItsReasonFromTheFileAndInMemory)
{
    struct Case
    {
        const char* name;
        std::function<void(tinygltf::Model&)> spoil;
        const char* reason;
    };
    const Case cases[] = {
        {"sparse index past the accessor", [](tinygltf::Model& m) { MakeSparse(m, 2, 4); },
         "sparse index 4 lies past the accessor"},
        {"sparse index far past", [](tinygltf::Model& m) { MakeSparse(m, 3, 1u << 30); },
         "lies past the accessor"},
        {"view past its buffer", [](tinygltf::Model& m) { m.bufferViews[0].byteLength = 1 << 20; },
         "passes the end of its buffer"},
        {"accessor past its view", [](tinygltf::Model& m) { m.accessors[0].count = 5; },
         "passes the end of its buffer view"},
        {"stride narrower than an element",
         [](tinygltf::Model& m) { m.bufferViews[0].byteStride = 8; },
         "wider than its view's stride"},
        {"index past the vertices", [](tinygltf::Model& m) { m.buffers[0].data[48] = 9; },
         "index past its vertices"},
        {"node cycle through the root",
         [](tinygltf::Model& m)
         {
             m.nodes.push_back(m.nodes[0]);
             m.nodes[0].children = {1};
             m.nodes[1].children = {0};
         },
         "cycle of nodes"},
        {"two-node loop apart from the scene",
         [](tinygltf::Model& m)
         {
             tinygltf::Node a;
             tinygltf::Node b;
             a.children = {2};
             b.children = {1};
             m.nodes.push_back(a);
             m.nodes.push_back(b);
         },
         "cycle of nodes"},
        {"node that is its own child", [](tinygltf::Model& m) { m.nodes[0].children = {0}; },
         "more than one parent"},
        {"shared child",
         [](tinygltf::Model& m)
         {
             m.nodes.resize(3);
             m.nodes[0].children = {2};
             m.nodes[1].children = {2};
         },
         "more than one parent"},
        {"child that does not exist", [](tinygltf::Model& m) { m.nodes[0].children = {7}; },
         "child that does not exist"},
        {"mesh that does not exist", [](tinygltf::Model& m) { m.nodes[0].mesh = 3; },
         "names no mesh"},
        {"morph index 42: eight targets use the high column",
         [](tinygltf::Model& m)
         { m.meshes[0].primitives[0].targets.push_back(m.meshes[0].primitives[0].targets[0]); },
         "the expressions use index 42"},
        {"target that is not a position list",
         [](tinygltf::Model& m)
         { m.accessors[3].componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT; },
         "not made of float positions"},
        {"non-finite node matrix",
         [](tinygltf::Model& m)
         {
             m.nodes[0].matrix.assign(16, 0.0);
             m.nodes[0].matrix[5] = std::nan("");
         },
         "not finite"},
        {"no scene",
         [](tinygltf::Model& m)
         {
             m.scenes.clear();
             m.defaultScene = -1;
         },
         "no scene"},
    };
    for (const Case& c : cases)
    {
        tinygltf::Model model = HeadModel();
        c.spoil(model);
        const Ve::Status checked = Avatar::CheckAvatarModel(model);
        EXPECT_FALSE(checked.IsOk()) << c.name;
        EXPECT_NE(checked.Reason().find(c.reason), std::string::npos)
            << c.name << ": " << checked.Reason();
        // Written to a file and read back, the model is refused all the same (by the check
        // or already by the parser), never accepted.
        tinygltf::Model loaded;
        const Ve::Status fromFile = LoadGlb(WriteGlb(model), loaded);
        EXPECT_FALSE(fromFile.IsOk()) << c.name;
        EXPECT_FALSE(fromFile.Reason().empty()) << c.name;
    }
}

TEST(AvatarModel, NothingOutsideTheBytesIsRead)
{
    tinygltf::Model model = HeadModel();
    model.buffers[0].uri = "/etc/passwd";
    const Ve::Status status = Avatar::CheckAvatarModel(model);
    EXPECT_FALSE(status.IsOk());
    EXPECT_NE(status.Reason().find("outside file"), std::string::npos) << status.Reason();

    // A binary glTF whose document names an image file beside it: the file is not opened.
    const std::string json =
        R"({"asset":{"version":"2.0"},"images":[{"uri":"/etc/hostname"}],"scenes":[{"nodes":[]}]})";
    std::string padded = json + std::string((4 - json.size() % 4) % 4, ' ');
    std::string glb = "glTF";
    auto word = [&](uint32_t v) { glb.append(reinterpret_cast<const char*>(&v), 4); };
    word(2);
    word(uint32_t(12 + 8 + padded.size()));
    word(uint32_t(padded.size()));
    word(0x4E4F534A);
    glb += padded;
    tinygltf::Model loaded;
    const Ve::Status fromFile = LoadGlb(glb, loaded);
    if (fromFile.IsOk())
        EXPECT_TRUE(loaded.images.empty() || loaded.images[0].image.empty());
    else
        EXPECT_NE(fromFile.Reason().find("/etc/hostname"), std::string::npos) << fromFile.Reason();

    // Not binary glTF at all.
    EXPECT_FALSE(LoadGlb("<html>not found</html>", loaded).IsOk());
}
