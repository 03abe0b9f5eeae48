// A molecule drawn by the manager through the real geometry renderer on the software GL:
// its atoms are lit spheres in their element colours and its bond a tube between them.
#include "configsettings/ConfigManager.h"
#include "foundation/pdbmanager/PDBManager.h"
#include "foundation/pdbmanager/records/MoleculeSerialisation.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qegl/GLChecks.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qetextengine/LabelTextureFactory.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "qeframework/qetexture/FBO.h"
#include "support/ConfigSandbox.h"
#include "support/ProjectPaths.h"
#include "support/TempDir.h"
#include "support/gl/EngineScene.h"
#include "support/gl/GLDraw.h"
#include "support/gl/ShippedText.h"
#include "support/gl/TargetDraw.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>

namespace
{
constexpr int kPixels = 64;

double ToLinear(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double ToStored(double l)
{
    l = std::clamp(l, 0.0, 1.0);
    return 255.0 * (l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055);
}
PDBAtom Atom(int64_t serial, const char* element, glm::ivec3 colour, float radius, float x)
{
    PDBAtom atom;
    std::memcpy(atom.name, element[0] == 'O' ? " O  " : " N  ", 4);
    atom.serial = serial;
    atom.x = x;
    atom.z = -2.0f;
    std::memcpy(atom.element, element, 2);
    atom.red = uint32_t(colour.r);
    atom.green = uint32_t(colour.g);
    atom.blue = uint32_t(colour.b);
    atom.radius = radius;
    return atom;
}
} // namespace

TEST(PDBManagerDraw, AtomsAndBondsAreLitSpheresAndTubes)
{
    VeTest::EngineScene scene(kPixels, kPixels);
    ASSERT_TRUE(scene.Valid()) << scene.Error();
    VeTest::ConfigSandbox config;
    ConfigManager::SetBoolVariable("enablePDBInteraction", false);
    ConfigManager::SetBoolVariable("pdbChainColoring", false);

    const glm::ivec3 oxygen(255, 13, 13);
    const glm::ivec3 nitrogen(135, 200, 255);
    PDBMolecule molecule;
    PDBChain& chain = molecule.chains.emplace_back();
    chain.id[0] = 'A';
    chain.atoms = {Atom(1, "O ", oxygen, 0.76f, -0.6f), Atom(2, "N ", nitrogen, 0.775f, 0.6f)};
    PDBResidue& residue = chain.residues.emplace_back();
    residue.atoms = chain.atoms;
    residue.bonds.push_back(PDBBond{chain.atoms[0], chain.atoms[1]});

    VeTest::TempDir folder;
    ProjectIO::DBAccessor store = ProjectIO::DBAccessor::Open(folder / "store", true);
    store.SetValue("default::pdb::TWO", glm::mat4(1.0f));
    store.PutRaw("default::embeddedPDBs::TWO", MoleculeSerialisation::EncodeMolecule(molecule));
    PDBManager manager(nullptr);
    manager.InjectDB(store);
    ASSERT_TRUE(manager.HasPDBs());

    GeometryRenderer renderer;
    renderer.LoadShaders();
    // A placement of scale 2 draws atoms at 0.6 of their element radius, bonds 0.2 wide.
    PDBDrawFrame frame;
    frame.placementScale = 2.0f;
    manager.Update(&renderer, frame);
    // An sRGB target, as the engine's pictures are.
    Qe::FBO target;
    ASSERT_EQ(target.Init(kPixels, kPixels, true, false, true, true), 0);
    VeTest::BindAndClear(target, kPixels, kPixels);
    Qe::Camera camera = VeTest::FrontCamera();
    renderer.DrawStandalone(camera);
    EXPECT_FALSE(CheckGLErrors(true));
    const std::vector<VeTest::RGBA8> pixels = VeTest::TargetPixels(target, kPixels, kPixels);
    auto at = [&](int x, int y)
    {
        const VeTest::RGBA8& p = pixels[size_t(y * kPixels + x)];
        return glm::dvec3(p.r, p.g, p.b);
    };
    if (const char* picture = std::getenv("VE_PDB_DRAW_PICTURE"))
    {
        std::ofstream out(picture, std::ios::binary);
        out << "P6 " << kPixels << " " << kPixels << " 255\n";
        for (int y = kPixels - 1; y >= 0; --y)
            for (int x = 0; x < kPixels; ++x)
                out.put(char(pixels[size_t(y * kPixels + x)].r))
                    .put(char(pixels[size_t(y * kPixels + x)].g))
                    .put(char(pixels[size_t(y * kPixels + x)].b));
    }
    // Each atom is a lit sphere of 0.6 times its element radius at its position: every
    // pixel wholly inside its silhouette and clear of the bond holds the reference light.
    for (const PDBAtom& atom : chain.atoms)
    {
        const glm::dvec3 centre(atom.x, atom.y, atom.z);
        const double radius = 2.0 * atom.radius * PDBManager::kAtomScale;
        const glm::ivec3 colour(int(atom.red), int(atom.green), int(atom.blue));
        const auto hit = [&](double px, double py) -> std::optional<glm::dvec3>
        {
            const glm::dvec3 ray = glm::normalize(
                glm::dvec3(px / (kPixels / 2.0) - 1.0, py / (kPixels / 2.0) - 1.0, -1.0));
            const double b = glm::dot(ray, centre);
            const double disc = b * b - glm::dot(centre, centre) + radius * radius;
            if (disc < 0.0)
                return std::nullopt;
            return ray * (b - std::sqrt(disc));
        };
        int compared = 0;
        for (int y = 0; y < kPixels; ++y)
            for (int x = 0; x < kPixels; ++x)
            {
                bool inside = std::abs(y + 0.5 - kPixels / 2.0) > 4.5;
                for (int dy = -1; dy <= 1 && inside; ++dy)
                    for (int dx = -1; dx <= 1 && inside; ++dx)
                        inside = hit(x + 0.5 + dx, y + 0.5 + dy).has_value();
                if (!inside)
                    continue;
                const glm::dvec3 n = (*hit(x + 0.5, y + 0.5) - centre) / radius;
                const glm::dvec3 sun = glm::normalize(glm::dvec3(1.0, 0.0, 1.0));
                const double light =
                    0.7 * std::max(glm::dot(n, sun), 0.0) + 0.3 * (0.5 + 0.5 * n.z);
                const glm::dvec3 want(ToStored(ToLinear(colour.r / 255.0) * light),
                                      ToStored(ToLinear(colour.g / 255.0) * light),
                                      ToStored(ToLinear(colour.b / 255.0) * light));
                const glm::dvec3 d = glm::abs(at(x, y) - want);
                EXPECT_LE(std::max({d.r, d.g, d.b}), 12.0)
                    << "atom " << atom.serial << " at " << x << "," << y << ": " << at(x, y).r
                    << " " << at(x, y).g << " " << at(x, y).b;
                ++compared;
            }
        EXPECT_GT(compared, 8) << atom.serial;
    }
    // The bond: a thin tube between them, lit, in the atoms' colours.
    const glm::dvec3 middle = at(32, 32);
    EXPECT_GT(middle.r + middle.g + middle.b, 100.0);
    // Above and below the tube, and in the corners, the background.
    for (const auto& [x, y] : {std::pair{32, 38}, std::pair{32, 26}, std::pair{2, 2},
                               std::pair{61, 61}, std::pair{22, 44}})
        EXPECT_EQ(at(x, y), glm::dvec3(0.0)) << x << "," << y;
}

TEST(PDBManagerDraw, TheAtomPointedAtIsLabelledAboveItself)
{
    Qe::FileSystem::AddResourcesSearchPath(VE_GENERATED_DATA_DIR);
    VeTest::EngineScene scene(kPixels, kPixels);
    ASSERT_TRUE(scene.Valid()) << scene.Error();
    VeTest::LoadShippedText();
    TextEngine& text = TextEngine::Instance();
    text.SetDPI(72, 72);
    text.SetViewportSize({kPixels, kPixels});
    LabelTextureFactory labels;
    labels.Init();
    VeTest::ConfigSandbox config;
    ConfigManager::SetBoolVariable("enablePDBInteraction", true);

    PDBMolecule molecule;
    PDBChain& chain = molecule.chains.emplace_back();
    chain.id[0] = 'B';
    chain.atoms = {Atom(7, "O ", glm::ivec3(255, 13, 13), 0.76f, 0.25f)};
    chain.residues.emplace_back().atoms = chain.atoms;
    VeTest::TempDir folder;
    ProjectIO::DBAccessor store = ProjectIO::DBAccessor::Open(folder / "store", true);
    store.SetValue("default::pdb::ONE", glm::mat4(1.0f));
    store.PutRaw("default::embeddedPDBs::ONE", MoleculeSerialisation::EncodeMolecule(molecule));
    PDBManager manager(nullptr);
    manager.InjectDB(store);
    ASSERT_TRUE(manager.HasPDBs());

    GeometryRenderer renderer;
    PDBDrawFrame frame;
    frame.meshSetTransform[3] = glm::vec4(1.0f, 2.0f, 3.0f, 1.0f);
    manager.Update(&renderer, frame);
    manager.UpdateSynchronous(&renderer, frame, &labels);
    EXPECT_TRUE(renderer.GetBillboards().empty());

    const PDBAtom& atom = manager.GetMolecule(0)->chains[0].residues[0].atoms[0];
    atom.interactiveObject->onHoverBegin(true);
    manager.UpdateSynchronous(&renderer, frame, &labels);
    ASSERT_EQ(renderer.GetBillboards().size(), 1u);
    const GeometryRenderer::Billboard& label = renderer.GetBillboards()[0];
    const std::string described = PDBManager::DescribeAtom(atom);
    const glm::ivec2 size = text.MeasureText(described, text.GetFontStyle("ScaleBar"));
    EXPECT_GT(size.y, 40); // five lines
    EXPECT_EQ(label.rectangle, glm::ivec4(size.x, size.y, size.x / 2, size.y / 2));
    ASSERT_NE(label.texture, nullptr);
    const GeometryRenderer::Vertex& anchor = renderer.GetVertices()[size_t(label.vertex)];
    EXPECT_FLOAT_EQ(anchor.position.x, 1.25f);
    EXPECT_FLOAT_EQ(anchor.position.y, 2.0f);
    EXPECT_FLOAT_EQ(anchor.position.z, 3.0f - 2.0f + float(size.y) * 0.05f);
    text.Free();
}
