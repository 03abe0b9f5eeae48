#include "qeframework/qescene/SceneNode.h"

#include <algorithm>

SceneNode::SceneNode(const std::string& name, bool modelFlag)
    : m_root(this), m_modelFlag(modelFlag), m_name(name)
{
}

SceneNode::SceneNode(const std::string& name, SceneNode* root) : m_root(root), m_name(name) {}

SceneNode::~SceneNode() = default;

void SceneNode::AddChild(SceneNode* child)
{
    std::unique_ptr<SceneNode> owned;
    if (child->m_parent)
    {
        auto& siblings = child->m_parent->m_children;
        const auto found = std::find_if(siblings.begin(), siblings.end(),
                                        [&](const auto& node) { return node.get() == child; });
        if (found != siblings.end())
        {
            owned.reset(found->release());
            siblings.erase(found);
        }
    }
    if (!owned)
        owned.reset(child);
    child->m_parent = this;
    m_children.push_back(std::move(owned));
    child->SetRoot(m_root);
}

void SceneNode::SetRoot(SceneNode* root)
{
    m_root = root;
    for (const auto& child : m_children)
        child->SetRoot(root);
}

glm::mat4 SceneNode::GetWorldMatrix()
{
    if (!m_transformDirty)
        return m_worldMatrices.front();
    const glm::mat4 local = m_localMatrices.empty() ? glm::mat4(1.0f) : m_localMatrices.front();
    if (m_root == this || !m_parent)
        return local;
    m_worldMatrices.front() = m_parent->GetWorldMatrix() * local;
    m_transformDirty = false;
    return m_worldMatrices.front();
}

SceneNode* SceneNode::GetChild(int index) const
{
    if (index < 0 || index >= int(m_children.size()))
        return nullptr;
    return m_children[size_t(index)].get();
}

SceneNode* SceneNode::FindByName(const std::string& name)
{
    if (m_name == name)
        return this;
    for (const auto& child : m_children)
    {
        if (SceneNode* found = child->FindByName(name))
            return found;
    }
    return nullptr;
}

void SceneNode::MarkTransformDirty()
{
    m_transformDirty = true;
    for (const auto& child : m_children)
        child->MarkTransformDirty();
}

void SceneNode::SetModelFlag(bool modelFlag)
{
    m_modelFlag = modelFlag;
    if (modelFlag)
    {
        for (const auto& child : m_children)
            child->SetModelFlag(true);
    }
}

void SceneNode::UploadMeshes(bool recursive)
{
    for (RenderProxy& proxy : m_renderProxies)
        proxy.PushMeshToVideoMemory(m_modelFlag);
    if (recursive)
    {
        for (const auto& child : m_children)
            child->UploadMeshes(true);
    }
}
