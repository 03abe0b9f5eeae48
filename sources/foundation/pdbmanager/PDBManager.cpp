#include "foundation/pdbmanager/PDBManager.h"

#include "configsettings/ConfigManager.h"
#include "foundation/pdbmanager/records/MoleculeSerialisation.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "interactiveobject/ObjectScene.h"
#include "logging/Print.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qetextengine/LabelTextureFactory.h"
#include "qeframework/qetextengine/TextEngine.h"

#include <exception>

namespace
{
const char* kGroup = "PDB";
constexpr size_t kLargeStructureAtoms = 1000000;

glm::vec3 Place(const glm::mat4& m, const PDBAtom& atom)
{
    return glm::vec3(m * glm::vec4(atom.x, atom.y, atom.z, 1.0f));
}
} // namespace

PDBManager::PDBManager(ObjectScene* scene)
    : m_scene(scene), m_interaction(ConfigManager::GetBoolVariable("enablePDBInteraction")),
      m_chainColoring(ConfigManager::GetBoolVariable("pdbChainColoring"))
{
}

PDBManager::~PDBManager()
{
    Release();
}

void PDBManager::Release()
{
    if (m_scene)
        m_scene->ClearGroup(kGroup);
    // Spheres that something else still holds keep their callbacks, which now do nothing.
    m_alive = std::make_shared<int>(0);
    m_molecules.clear();
}

void PDBManager::LeaveScene()
{
    Release();
    m_scene = nullptr;
}

bool PDBManager::IsSafeName(const std::string& name)
{
    return !name.empty() && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find("..") == std::string::npos;
}

void PDBManager::InjectDB(ProjectIO::DBAccessor store)
{
    // A second load (the project's store injected again) replaces the first.
    if (!m_molecules.empty())
        Release();
    const std::string experiment = store.GetExperiment();
    const std::string prefix = experiment + "::pdb::";
    std::vector<std::string> names;
    for (ProjectIO::DBIterator it = store.Seek(prefix); it.Valid(); it.Next())
    {
        const std::string key = it.GetKey();
        names.push_back(key.substr(key.rfind(':') + 1));
    }
    size_t atoms = 0;
    for (const std::string& name : names)
    {
        if (!IsSafeName(name))
        {
            VE_LOG_WARNING("The structure name \"%s\" is not used: it names no file", name.c_str());
            continue;
        }
        auto molecule = std::make_unique<PDBMolecule>();
        try
        {
            std::string bytes;
            if (store.GetRaw(experiment + "::embeddedPDBs::" + name, bytes))
                MoleculeSerialisation::DecodeMolecule(bytes.data(), bytes.size(), *molecule);
            if (molecule->chains.empty())
            {
                Qe::FileHandle file = Qe::FileSystem::OpenFile(name + ".bin", Qe::IFile::FILE_READ,
                                                               Qe::Location::ProgramData);
                if (file.Valid())
                {
                    Print(LogLevel::Info, "Deserializing %s. File size is %d", name.c_str(),
                          int(file.GetSize()));
                    MoleculeSerialisation::ReadMolecule(file, *molecule);
                }
            }
        }
        catch (const std::exception& failure)
        {
            // One damaged structure does not keep the project from opening.
            VE_LOG_ERROR("The structure %s cannot be read: %s", name.c_str(), failure.what());
            continue;
        }
        if (molecule->chains.empty())
            continue;
        for (const PDBChain& chain : molecule->chains)
            atoms += chain.atoms.size();
        std::vector<InteractiveObjectPtr> spheres;
        AttachSpheres(*molecule, spheres);
        if (m_scene && m_interaction && !spheres.empty())
            m_scene->AddObjects(spheres, kGroup);
        molecule->picked = false;
        molecule->hovered = false;
        m_molecules.push_back(std::move(molecule));
    }
    if (atoms > kLargeStructureAtoms)
    {
        m_largeStructure = true;
        // Saves the settings and tells the host.
        ConfigManager::SetBoolVariable("enablePDBInteraction", false);
    }
}

void PDBManager::AttachSpheres(PDBMolecule& molecule, std::vector<InteractiveObjectPtr>& collect)
{
    const std::weak_ptr<int> alive = m_alive;
    PDBMolecule* owner = &molecule;
    for (PDBChain& chain : molecule.chains)
        for (PDBResidue& residue : chain.residues)
            for (PDBAtom& atom : residue.atoms)
            {
                auto sphere = std::make_shared<InteractiveSphere>();
                atom.interactiveObject = sphere;
                const PDBResidue* r = &residue;
                const PDBAtom* a = &atom;
                sphere->SetOnHoverBegin(
                    [this, alive, owner, r, a](bool)
                    {
                        if (alive.expired())
                            return;
                        std::lock_guard<std::mutex> lock(m_focusMutex);
                        if (owner->picked)
                            return;
                        owner->focusResidue = *r;
                        owner->focusAtom = *a;
                        owner->hovered = true;
                        owner->focusText = DescribeAtom(*a);
                    });
                sphere->SetOnHoverEnd(
                    [this, alive, owner](bool)
                    {
                        if (alive.expired())
                            return;
                        std::lock_guard<std::mutex> lock(m_focusMutex);
                        owner->hovered = false;
                    });
                sphere->SetOnGrab(
                    [this, alive, owner, r, a]
                    {
                        if (alive.expired())
                            return;
                        std::lock_guard<std::mutex> lock(m_focusMutex);
                        owner->focusResidue = *r;
                        owner->focusAtom = *a;
                        owner->picked = true;
                        owner->focusText = DescribeAtom(*a);
                    });
                sphere->SetOnRelease(
                    [this, alive, owner]
                    {
                        if (alive.expired())
                            return;
                        std::lock_guard<std::mutex> lock(m_focusMutex);
                        owner->picked = false;
                    });
                collect.push_back(sphere);
            }
}

void PDBManager::AddSpheres(const PDBMolecule& molecule)
{
    if (!m_scene)
        return;
    std::vector<InteractiveObjectPtr> spheres;
    for (const PDBChain& chain : molecule.chains)
        for (const PDBResidue& residue : chain.residues)
            for (const PDBAtom& atom : residue.atoms)
                if (atom.interactiveObject)
                    spheres.push_back(atom.interactiveObject);
    m_scene->AddObjects(spheres, kGroup);
}

glm::ivec3 PDBManager::GetAtomColor(const PDBAtom& atom) const
{
    if (!m_chainColoring)
        return glm::ivec3(int(atom.red), int(atom.green), int(atom.blue));
    const uint32_t a = uint32_t(int32_t(static_cast<signed char>(atom.chainId[0])));
    const uint32_t b =
        atom.chainId[1] == ' ' ? 49u : uint32_t(int32_t(static_cast<signed char>(atom.chainId[1])));
    return glm::ivec3(int((a * a * b) % 255u), int(((b * b * a) >> 1) % 255u),
                      int((((a * a) >> 1) * b) % 255u));
}

std::string PDBManager::DescribeAtom(const PDBAtom& atom)
{
    return "Atom: " + std::string(atom.name, 4) + "\nSerial: " + std::to_string(atom.serial) +
           "\nResidue: " + std::string(atom.residueName, 4) +
           "\nSequence: " + std::to_string(atom.residueSequence) +
           "\nChain: " + std::string(atom.chainId, 2);
}

void PDBManager::DrawBond(const PDBBond& bond, GeometryRenderer* renderer, const glm::mat4& meshSet,
                          float width, float limit, const glm::vec3& viewer) const
{
    const glm::vec3 p1 = Place(meshSet, bond.first);
    if (m_largeStructure && glm::distance(p1, viewer) >= limit)
        return;
    const glm::vec3 p2 = Place(meshSet, bond.second);
    renderer->AddVertex(p2, width, GetAtomColor(bond.second));
    renderer->AddVertex(p1, width, GetAtomColor(bond.first));
    renderer->EmitSWCSpheresWithCylinders();
}

void PDBManager::DrawFocus(PDBMolecule& molecule, GeometryRenderer* renderer,
                           const glm::mat4& meshSet, float e, float limit, const glm::vec3& viewer)
{
    PDBResidue residue;
    {
        std::lock_guard<std::mutex> lock(m_focusMutex);
        residue = molecule.focusResidue;
    }
    for (const PDBBond& bond : residue.bonds)
        DrawBond(bond, renderer, meshSet, e * kBondWidth, limit, viewer);
    for (const PDBAtom& atom : residue.atoms)
        renderer->AddVertex(Place(meshSet, atom), e * atom.radius * kAtomScale * 1.5f,
                            GetAtomColor(atom));
    for (const PDBChain& chain : molecule.chains)
        for (const PDBAtom& atom : chain.atoms)
            renderer->AddVertex(Place(meshSet, atom), e * atom.radius * kAtomScale * 0.25f,
                                glm::ivec3(100, 100, 100));
    renderer->EmitSWCSpheres();
    renderer->MarkPersistentSWCGeometry();
}

bool PDBManager::Update(GeometryRenderer* renderer, const PDBDrawFrame& frame)
{
    const glm::mat4 meshSet = frame.AtomTransform();
    const float a =
        glm::length(meshSet * m_transform * glm::vec4(0.57735026f, 0.57735026f, 0.57735026f, 0.0f));
    const float e = frame.placementScale * a;
    const float limit = a * 180.0f;
    const glm::vec3& viewer = frame.viewer;
    m_chainColoring = ConfigManager::GetBoolVariable("pdbChainColoring");
    const bool interaction = ConfigManager::GetBoolVariable("enablePDBInteraction");
    if (!interaction && m_interaction && m_scene)
        m_scene->ClearGroup(kGroup);
    const glm::mat4 placed = frame.placementUnscaled * meshSet;
    for (const std::unique_ptr<PDBMolecule>& owned : m_molecules)
    {
        PDBMolecule& molecule = *owned;
        if (interaction && !m_interaction)
        {
            {
                std::lock_guard<std::mutex> lock(m_focusMutex);
                molecule.picked = false;
                molecule.hovered = false;
            }
            AddSpheres(molecule);
        }
        bool focused = false;
        {
            std::lock_guard<std::mutex> lock(m_focusMutex);
            focused = molecule.hovered || molecule.picked;
        }
        if (interaction && focused)
        {
            DrawFocus(molecule, renderer, meshSet, e, limit, viewer);
            continue;
        }
        for (const PDBChain& chain : molecule.chains)
        {
            for (const PDBResidue& residue : chain.residues)
            {
                for (const PDBBond& bond : residue.bonds)
                    DrawBond(bond, renderer, meshSet, e * kBondWidth, limit, viewer);
                if (!interaction)
                    continue;
                for (const PDBAtom& atom : residue.atoms)
                {
                    auto* sphere = static_cast<InteractiveSphere*>(atom.interactiveObject.get());
                    if (!sphere)
                        continue;
                    sphere->SetRadius(atom.radius * 4.0f * e * kAtomScale);
                    glm::mat4 rotation = placed;
                    rotation[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
                    sphere->SetTransform(
                        glm::vec3(placed * glm::vec4(atom.x, atom.y, atom.z, 1.0f)), rotation);
                }
            }
            for (const PDBAtom& atom : chain.atoms)
                renderer->AddVertex(Place(meshSet, atom), e * atom.radius * kAtomScale,
                                    GetAtomColor(atom));
            renderer->EmitSWCSpheres();
        }
        for (const PDBBond& bond : molecule.bonds)
            DrawBond(bond, renderer, meshSet, e * kBondWidth, limit, viewer);
        renderer->MarkPersistentSWCGeometry();
    }
    m_interaction = interaction;
    return interaction;
}

void PDBManager::UpdateSynchronous(GeometryRenderer* renderer, const PDBDrawFrame& frame,
                                   LabelTextureFactory* labels)
{
    if (!m_interaction || !labels)
        return;
    for (const std::unique_ptr<PDBMolecule>& owned : m_molecules)
    {
        std::string text;
        PDBAtom focus;
        {
            std::lock_guard<std::mutex> lock(m_focusMutex);
            if (!(owned->hovered || owned->picked) || owned->focusText.empty())
                continue;
            text = owned->focusText;
            focus = owned->focusAtom;
        }
        TextEngine& engine = TextEngine::Instance();
        const int32_t font = engine.GetFontStyle("ScaleBar");
        const glm::ivec2 size = engine.MeasureText(text, font);
        const Qe::TexturePtr texture = labels->GetLabelTexture(
            text, glm::vec4(255.0f), glm::vec4(0.0f, 0.0f, 0.0f, 255.0f), font, &size, true);
        glm::vec3 anchor = Place(frame.AtomTransform(), focus);
        anchor.z += float(size.y) * 0.05f;
        renderer->AddVertex(anchor, 0.0005f, glm::ivec4(255, 255, 255, 255));
        renderer->SetBillboardTexture(texture, size, size / 2);
        renderer->EmitBillboards();
    }
}
