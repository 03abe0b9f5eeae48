#pragma once
#include "common/VeApi.h"
#include "qeframework/qetexture/Texture.h"
#include "studio/PodiumButton.h"
#include "studio/PodiumServices.h"

#include <array>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class InteractiveSphere;
class Preview;
class RenderQueue;
class SceneNode;

// The presenter's control stand in the headset: a half-ring base in front of the user, a
// fan of push buttons that step slides and teleprompter scripts, record and keep or delete
// a narration (Recorder mode) or play, pause, fast-forward and stop one (Viewer mode),
// captions and arrows, and grab handles that move the podium, the teleprompter and the
// studio camera. It follows the user when they turn more than 60 degrees away. Main thread
// only.
class VE_API Podium
{
public:
    enum Mode
    {
        Viewer = 0,
        Recorder = 1
    };
    // The handles' drawn colour.
    static constexpr int k_handleRed = 80, k_handleGreen = 80, k_handleBlue = 210;

    // Without services nothing is loaded, shown or drawn, and no setting is read or saved.
    explicit Podium(PodiumServices* services);
    ~Podium();
    Podium(const Podium&) = delete;
    Podium& operator=(const Podium&) = delete;

    void Update(float dt);
    void Draw(RenderQueue& queue);
    void HideControls();

    bool GetIsEnabled() const { return m_shown; }
    void SetIsEnabled(bool enabled) { m_shown = enabled; }
    int GetMode() const { return m_mode; }
    void SetMode(int mode);

    void SetFirstHandPosition(const glm::vec3& position) { m_firstHandPosition = position; }
    void SetFirstHandRotation(const glm::mat4& rotation) { m_firstHandRotation = rotation; }
    void SetSecondHandPosition(const glm::vec3& position) { m_secondHandPosition = position; }
    void SetSecondHandRotation(const glm::mat4& rotation) { m_secondHandRotation = rotation; }

    // The preview that was installed when the podium was made (the capture thumbnails).
    Preview* GetCapturePreview() const { return m_capturePreview; }
    Preview* GetPresentationPreview() const { return m_presentationPreview; }
    // A button by id ("record", "stateSwitch", ...); null for an unknown id.
    PodiumButton* GetButton(const std::string& id) const;
    std::vector<std::string> GetButtonIds() const;
    const std::shared_ptr<InteractiveSphere>& GetPodiumHandle() const { return m_podiumHandle; }
    const std::shared_ptr<InteractiveSphere>& GetTeleprompterHandle() const
    {
        return m_teleprompterHandle;
    }
    const std::shared_ptr<InteractiveSphere>& GetStudioCameraHandle() const
    {
        return m_studioCameraHandle;
    }
    const glm::vec3& GetFacing() const { return m_facing; }
    const glm::vec3& GetPosition() const { return m_position; }
    const glm::vec2& GetPodiumOffset() const { return m_podiumOffset; }
    bool GetShowSlides() const { return m_showSlides; }
    SceneNode* GetBaseModel() const { return m_baseModel.get(); }
    SceneNode* GetButtonModel() const { return m_buttonModel.get(); }

    void DrawIcon(const Qe::TexturePtr& texture, float angle, float radius);
    void DrawCaption(const Qe::TexturePtr& texture, float angle, float radius, float height,
                     const glm::ivec2& size);

    // The button model's parts drawn once per visible button.
    static constexpr std::array<const char*, 3> k_buttonParts{"Sphere", "Cylinder", "Cylinder.001"};

private:
    enum Caption
    {
        Scripts,
        Slides,
        MoveTeleprompter,
        MoveStudioCamera,
        MovePodium,
        CaptionCount
    };

    void MakeButtons();
    PodiumButton& Button(const char* id) const { return *m_buttons.at(id); }
    void Show(const char* id, bool visible) const;
    void StepScript(bool next);
    void Record();
    void Billboard(const Qe::TexturePtr& texture, const glm::ivec2& size, const glm::vec3& at,
                   float scale);
    void DragHandle(InteractiveSphere& handle, float angle, Caption caption, float dt,
                    bool teleprompter);
    void QueueHandle(const InteractiveSphere& handle);

    std::unique_ptr<SceneNode> m_buttonModel;
    PodiumServices* m_services;
    std::unordered_map<std::string, std::unique_ptr<PodiumButton>> m_buttons;
    std::shared_ptr<InteractiveSphere> m_podiumHandle;
    std::shared_ptr<InteractiveSphere> m_teleprompterHandle;
    std::shared_ptr<InteractiveSphere> m_studioCameraHandle;
    glm::vec3 m_facing{0.0f};
    glm::vec3 m_right{0.0f};
    glm::vec3 m_position{0.0f};
    glm::vec3 m_secondHandPosition{0.0f};
    glm::mat4 m_secondHandRotation{1.0f};
    glm::vec3 m_firstHandPosition{0.0f};
    glm::mat4 m_firstHandRotation{1.0f};
    std::array<Qe::TexturePtr, CaptionCount> m_captions;
    Qe::TexturePtr m_previousIcon;
    Qe::TexturePtr m_nextIcon;
    std::array<glm::ivec2, CaptionCount> m_captionSizes{};
    bool m_showSlides = false;
    std::unique_ptr<SceneNode> m_baseModel;
    glm::vec2 m_podiumOffset{0.6f, -0.4f};
    int m_mode = Recorder;
    Preview* m_capturePreview = nullptr;
    Preview* m_presentationPreview = nullptr;
    bool m_shown = false;
    // This frame's podium orientation (after the base model took its position).
    glm::mat4 m_frame{1.0f};
    std::vector<glm::mat4> m_instanceMatrices;
};
