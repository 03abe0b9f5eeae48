#pragma once
// What the ray-caster tests share: services that record what the ray caster asks and
// publishes, and rays of a layer given by its entry and exit depths.
#include "foundation/raycaster/RayCaster.h"
#include "foundation/raycaster/RayCasterServices.h"

#include <functional>
#include <glm/glm.hpp>
#include <string>
#include <vector>

namespace RayCasterTest
{
class RecordingServices : public RayCasterServices
{
public:
    bool HasCurrentProject() const override { return hasCurrent; }
    bool HasAttachedProject() const override { return hasAttached; }
    ProjectIO::Project GetProjectFile() const override { return project; }
    RayCasterPlacement GetPlacement() const override { return placement; }
    GeometryRenderer* GetFrontRenderer() const override { return front; }
    GeometryRenderer* GetWorldRenderer() const override { return world; }
    ObjectScene* GetObjectScene() const override { return scene; }
    LabelTextureFactory* GetLabelTextureFactory() const override { return factory; }
    CaptureManager* GetCaptureManager() const override { return capture; }
    int GetMultiplayerState() const override { return multiplayerState; }
    int GetNarrationState() const override { return narrationState; }
    void UpdateRayCasterTransform(const glm::mat4& transform) override
    {
        publishedTransforms.push_back(transform);
    }
    void UpdateIsRayCasterSaved(bool saved) override { publishedSaved.push_back(saved); }
    bool ReadWorldState(glm::mat4& transform, bool& saved) const override
    {
        transform = sharedTransform;
        saved = sharedSaved;
        return true;
    }
    void CastRays() override { ++casts; }
    bool CastRaysSynchronously(int maxFrames) override
    {
        ++synchronousCasts;
        lastMaxFrames = maxFrames;
        return deliver ? deliver() : false;
    }
    void ShowText(const std::string& text, int durationMs) override
    {
        shown.push_back(text + "/" + std::to_string(durationMs));
    }

    bool hasCurrent = true;
    bool hasAttached = false;
    ProjectIO::Project project;
    RayCasterPlacement placement;
    GeometryRenderer* front = nullptr;
    GeometryRenderer* world = nullptr;
    ObjectScene* scene = nullptr;
    LabelTextureFactory* factory = nullptr;
    CaptureManager* capture = nullptr;
    int multiplayerState = 0;
    int narrationState = 0;
    std::vector<glm::mat4> publishedTransforms;
    std::vector<bool> publishedSaved;
    glm::mat4 sharedTransform{1.0f};
    bool sharedSaved = false;
    int casts = 0;
    int synchronousCasts = 0;
    int lastMaxFrames = 0;
    // What a synchronous cast does; it delivers when this returns true.
    std::function<bool()> deliver;
    std::vector<std::string> shown;
};

// Profiles of g x g rays of m steps whose material runs from step entry(j, k) to step
// exit(j, k) inclusive: intensity 100 there, 0 elsewhere, one sample per step.
inline void FeedLayer(RayCaster& caster, int g, int m, const std::function<int(int, int)>& entry,
                      const std::function<int(int, int)>& exit)
{
    std::vector<std::vector<float>> sums(size_t(g * g), std::vector<float>(size_t(m), 0.0f));
    std::vector<std::vector<float>> counts(size_t(g * g), std::vector<float>(size_t(m), 1.0f));
    for (int j = 0; j < g; ++j)
        for (int k = 0; k < g; ++k)
            for (int s = entry(j, k); s <= exit(j, k); ++s)
                sums[size_t(j * g + k)][size_t(s)] = 100.0f;
    caster.ProcessRayProfiles(sums, counts, counts);
}
} // namespace RayCasterTest
