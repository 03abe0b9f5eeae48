#pragma once
#include "common/VeApi.h"
#include "qeframework/qescene/RenderProxy.h"

#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

// A node of the static 3-D scene (the room, furniture, the tablet, hand-menu icons): a
// name, a local transform, a cached world transform, owned children and the render
// proxies it draws. Other components find nodes by name, move them and mark them dirty,
// hide them (m_visible) and hand whole trees to a render queue. GL thread.
class VE_API SceneNode
{
public:
    // A root (its own root, no parent) carrying the model flag.
    SceneNode(const std::string& name, bool modelFlag);
    // A node of the tree under root; model flag false.
    SceneNode(const std::string& name, SceneNode* root);
    ~SceneNode();
    SceneNode(const SceneNode&) = delete;
    SceneNode& operator=(const SceneNode&) = delete;

    // Takes the child (detaching it from its previous parent) and makes this node's root
    // the root of the child's whole subtree.
    void AddChild(SceneNode* child);
    // Parent's world x local, cached until marked dirty; a root's is its local matrix
    // (identity when it holds none).
    glm::mat4 GetWorldMatrix();
    SceneNode* GetChild(int index) const;
    int GetChildCount() const { return int(m_children.size()); }
    // Depth-first, pre-order, starting with this node; null when none has the name.
    SceneNode* FindByName(const std::string& name);
    void MarkTransformDirty();
    // True goes to every descendant; false only to this node.
    void SetModelFlag(bool modelFlag);
    // Pushes every proxy's mesh to the GPU (freeing the CPU copies).
    void UploadMeshes(bool recursive);

    SceneNode* m_root = nullptr;
    SceneNode* m_parent = nullptr;
    std::vector<std::unique_ptr<SceneNode>> m_children;
    std::vector<glm::mat4> m_worldMatrices{glm::mat4(1.0f)};
    bool m_transformDirty = true;
    glm::vec3 m_boundsMin{1e12f};
    glm::vec3 m_boundsMax{-1e24f};
    bool m_modelFlag = false;
    std::string m_name;
    std::vector<glm::mat4> m_localMatrices{glm::mat4(1.0f)};
    bool m_visible = true;
    std::vector<RenderProxy> m_renderProxies;

private:
    void SetRoot(SceneNode* root);
};
