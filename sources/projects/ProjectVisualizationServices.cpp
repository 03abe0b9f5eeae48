#include "projects/detail/ProjectVisualizationServices.h"

#include "multiplayer/MultiplayerClient.h"
#include "projects/ProjectServices.h"
#include "statesync/WorldState.h"

namespace
{
class ProjectVisualizationServices final : public MVD::VisualizationServices
{
public:
    explicit ProjectVisualizationServices(ProjectServices* core) : m_core(core) {}

    ObjectScene* GetObjectScene() const override { return m_core->GetObjectScene(); }
    GeometryRenderer* GetGeometryRenderer() const override { return m_core->GetGeometryRenderer(); }
    LabelTextureFactory* GetLabelTextureFactory() const override
    {
        return m_core->GetLabelTextureFactory();
    }
    void PublishTransform(const glm::mat4& transform) override
    {
        if (MultiplayerClient* client = m_core->GetMultiplayerClient())
            client->UpdateMVDTransform(transform);
    }
    void PublishAxisIndex(const glm::ivec4& axes) override
    {
        if (MultiplayerClient* client = m_core->GetMultiplayerClient())
            client->UpdateMVDAxisIndex(axes);
    }
    glm::mat4 GetSharedTransform() const override
    {
        const StateSync::WorldState* world = m_core->GetWorldState();
        return world ? world->Get<glm::mat4>(StateSync::WorldStateBlock::MVDTransformation)
                     : glm::mat4(0.0f);
    }
    glm::ivec4 GetSharedAxisIndex() const override
    {
        const StateSync::WorldState* world = m_core->GetWorldState();
        return world ? world->Get<glm::ivec4>(StateSync::WorldStateBlock::MVDAxisIndex)
                     : glm::ivec4(0);
    }

private:
    ProjectServices* m_core;
};
} // namespace

std::shared_ptr<MVD::VisualizationServices> MakeProjectVisualizationServices(ProjectServices* core)
{
    if (!core)
        return nullptr;
    return std::make_shared<ProjectVisualizationServices>(core);
}
