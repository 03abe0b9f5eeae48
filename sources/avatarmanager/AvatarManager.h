#pragma once
#include "avatarmanager/AvatarDownload.h"
#include "common/VeApi.h"
#include "geometryrenderer/RenderPass.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <glm/mat4x4.hpp>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tiny_gltf.h>
#include <unordered_map>
#include <vector>

class AvatarServices;
class TaskManager;
namespace Qe
{
class Camera;
class Shader;
} // namespace Qe

namespace Avatar
{
// The expressions, as the shared emotion codes give them; any other code is neutral.
enum Emotion : int32_t
{
    Neutral = 0,
    Happy = 1,
    Sad = 2,
    Angry = 3,
    Party = 4,
    Inactive = 5, // a participant the session marks inactive
};
} // namespace Avatar

// Every participant's glTF avatar: the own one, chosen by the host and announced to the
// others, and the other participants' ones, announced in the shared world state, each
// downloaded once per URL and version into "avatars" under the local application data,
// parsed and checked on a private pool and drawn with a moving mouth, blinking eyes and the
// participant's expression. A peer's URL is fetched only over http or https from an
// allowed host, at most 16 MiB within 30 s, failures retried after a back-off; a model that
// does not pass the whole-model check is refused with its reason, its file removed.
// A model no slot shows any more is released. All but the pool's work runs on the GL
// thread.
class VE_API AvatarManager : public RenderPass
{
public:
    // Without services (a menu preview alone) nothing is followed or downloaded.
    explicit AvatarManager(AvatarServices* services = nullptr);
    ~AvatarManager() override;
    AvatarManager(const AvatarManager&) = delete;
    AvatarManager& operator=(const AvatarManager&) = delete;

    // Queues the load of a cached model: slot -1 the own "avatars/avatar.glb", another slot
    // the file of that cache name.
    void AddModel(int slot, const std::string& fileName = "");
    // Downloads a model (blocking) into the cache; the own avatar (isRemote false) also
    // moves the configured URL and version on and is loaded. True when it was stored.
    bool DownloadAvatar(const std::string& url, unsigned char version = 0, int slot = -1,
                        bool isRemote = false);
    // Forgets the own avatar's files and settings; a loaded model stays drawn.
    void DeleteAvatar();
    bool HasUserAvatar(int slot) const;
    // Once per frame: finished loads reach the GPU, blink timers run, and the announced
    // avatars are followed.
    void Update(float seconds);
    void SetMouthOpenOnMenu(float value) { m_mouthOpenOnMenu = value; }
    float GetMouthOpenOnMenu() const { return m_mouthOpenOnMenu; }

    // Draws a slot's avatar (-1 the own) under the transform, seen by the camera; a slot
    // without a loaded model draws nothing.
    void Draw(const Qe::Camera* camera, int slot, const glm::mat4& transform, float mouthOpen,
              Avatar::Emotion emotion);
    // The own avatar as a mirror image in the menu widget of that placement.
    void DrawOnMenu(const glm::mat4& placement) override;

    // For tests and the statistics: the models held and the downloads made.
    size_t GetModelCount() const { return m_models.size(); }
    const std::string& GetSlotModelName(int slot) const;
    int GetDownloadCount() const { return m_downloads.load(); }
    // Blocks until the private pool is idle (tests).
    void WaitForTasks();

private:
    VE_INTERNAL void LoadModelFile(int slot, const std::string& fileName,
                                   std::shared_ptr<tinygltf::Model> model,
                                   std::function<void()>& completion);
    VE_INTERNAL void OnModelLoaded(int slot, const Ve::Status& status, const std::string& key,
                                   std::shared_ptr<tinygltf::Model> model);
    void InitProgram();
    void FollowWorldState();
    void ReleaseGpu(const std::string& key);
    void ReleaseUnused();
    VE_INTERNAL void UploadModelBuffers(const std::string& key, tinygltf::Model& model);
    VE_INTERNAL void UploadTextures(const std::string& key, const tinygltf::Model& model);
    VE_INTERNAL void DrawModel(const std::string& key, const tinygltf::Model& model);
    VE_INTERNAL void DrawNode(const std::string& key, const tinygltf::Model& model, int node,
                              const glm::mat4& parent, int depth);
    VE_INTERNAL void DrawMesh(const std::string& key, const tinygltf::Model& model, int mesh,
                              const glm::mat4& world);
    VE_INTERNAL void SetExpression(const tinygltf::Model& model, int slot, Avatar::Emotion emotion);
    // Logs a refusal once per slot and reason.
    void LogRefusal(int slot, const std::string& reason);

    AvatarServices* m_services;
    std::unique_ptr<TaskManager> m_taskManager;
    std::map<std::string, std::map<int, uint32_t>> m_modelBuffers;
    std::map<std::string, int32_t> m_attributeLocations;
    Qe::Shader* m_shader = nullptr;
    std::array<int32_t, 4> m_morphTargets{0, 6, 0, 0};
    std::vector<std::string> m_slotModelNames;
    std::unordered_map<std::string, std::vector<uint32_t>> m_textures;
    std::unordered_map<std::string, std::shared_ptr<tinygltf::Model>> m_models;
    std::unordered_map<int32_t, float> m_blinkTimers;
    uint32_t m_downloadingSlots = 0;
    uint32_t m_loadingSlots = 0;
    int32_t m_drawSlot = -1;
    int32_t m_blendMesh = -1;
    glm::mat4 m_blendMeshTransform{1.0f};
    glm::mat4 m_userTransform{1.0f};
    std::array<float, 4> m_morphWeights{2.0f, 0.0f, 0.0f, 0.0f};
    float m_mouthOpen = 0.0f;
    float m_mouthOpenOnMenu = 0.0f;

    // What each slot announced when it was last checked, and the cache name it gives (empty
    // when refused).
    struct Announcement
    {
        bool valid = false;
        std::string url;
        uint8_t version = 0;
        std::string name;
    };
    std::array<Announcement, 32> m_announcements;
    Avatar::RetrySchedule m_retries;
    std::set<std::string> m_downloadingNames;
    std::set<std::pair<int, std::string>> m_loggedRefusals;
    std::atomic<int> m_downloads{0};
};
