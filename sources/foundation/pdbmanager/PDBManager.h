#pragma once
#include "common/VeApi.h"
#include "foundation/pdbmanager/PDBDrawFrame.h"
#include "foundation/pdbmanager/records/PDBMolecule.h"
#include "interactiveobject/InteractiveObject.h"
#include "projectfileio/DBAccessor.h"

#include <atomic>
#include <glm/glm.hpp>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class GeometryRenderer;
class LabelTextureFactory;
class ObjectScene;

// A project's molecular structures. InjectDB loads those the store lists under "pdb::",
// each from its embedded binary form ("embeddedPDBs::" + name) or else from the download
// cache "<name>.bin" of the ProgramData root, replacing what an earlier load brought. Each
// atom of a residue gets a grabbable sphere in the object scene's group "PDB" while the
// setting "enablePDBInteraction" is on: pointing at an atom shows its residue in colour and
// the rest small and grey with a label describing the atom, grabbing pins that view. More
// than 1,000,000 atoms switch the interaction off for good (saved in the settings) and draw
// only the bonds near the viewer. "pdbChainColoring" colours atoms by chain.
//
// Update runs in the project's geometry task, UpdateSynchronous and the spheres' callbacks
// on the frame's thread; the focus of each molecule is guarded by the manager's mutex.
class VE_API PDBManager
{
public:
    // Spheres go into the scene when there is one (none: no interaction).
    explicit PDBManager(ObjectScene* scene);
    ~PDBManager();
    PDBManager(const PDBManager&) = delete;
    PDBManager& operator=(const PDBManager&) = delete;

    void InjectDB(ProjectIO::DBAccessor store);
    bool HasPDBs() const { return !m_molecules.empty(); }
    size_t GetMoleculeCount() const { return m_molecules.size(); }
    const PDBMolecule* GetMolecule(size_t index) const
    {
        return index < m_molecules.size() ? m_molecules[index].get() : nullptr;
    }

    void SetTransform(const glm::mat4& transform) { m_transform = transform; }
    glm::mat4 GetTransform() const { return m_transform; }
    bool IsLargeStructure() const { return m_largeStructure; }

    // The atom's element colour, or its chain's colour with "pdbChainColoring".
    glm::ivec3 GetAtomColor(const PDBAtom& atom) const;
    // "Atom: ", "Serial: ", "Residue: ", "Sequence: " and "Chain: " lines.
    static std::string DescribeAtom(const PDBAtom& atom);

    // Draws every molecule into the renderer and places the spheres; returns whether
    // interaction is on.
    bool Update(GeometryRenderer* renderer, const PDBDrawFrame& frame);
    // The label of the atom pointed at or grabbed.
    void UpdateSynchronous(GeometryRenderer* renderer, const PDBDrawFrame& frame,
                           LabelTextureFactory* labels);
    // Both end spheres and the cylinder of one bond (nothing for a large structure when the
    // bond is `limit` or more from the viewer).
    void DrawBond(const PDBBond& bond, GeometryRenderer* renderer, const glm::mat4& meshSet,
                  float width, float limit, const glm::vec3& viewer) const;

    // Structure names the manager will load: no separators, no "..".
    static bool IsSafeName(const std::string& name);

    static constexpr float kAtomScale = 0.3f;
    static constexpr float kBondWidth = 0.1f;

    // The molecules leave the scene and the manager forgets it, for good: a drawing job
    // that still holds the manager may end after the scene is gone.
    void LeaveScene();

private:
    void Release();
    void AttachSpheres(PDBMolecule& molecule, std::vector<InteractiveObjectPtr>& collect);
    void AddSpheres(const PDBMolecule& molecule);
    void DrawFocus(PDBMolecule& molecule, GeometryRenderer* renderer, const glm::mat4& meshSet,
                   float e, float limit, const glm::vec3& viewer);

    ObjectScene* m_scene;
    std::vector<std::unique_ptr<PDBMolecule>> m_molecules;
    glm::mat4 m_transform{1.0f};
    // Written by the geometry task, read by UpdateSynchronous on the frame's thread.
    std::atomic<bool> m_interaction;
    bool m_chainColoring;
    bool m_largeStructure = false;
    // Guards every molecule's focus fields between the spheres' callbacks and the drawing.
    mutable std::mutex m_focusMutex;
    // Callbacks of spheres that outlive the manager (held by a tool) do nothing.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
