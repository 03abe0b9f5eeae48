// Each tick brings the machine's panels up to date: pins, the lock and grab bar, the slot
// markers, the navigation buttons, and the viewer podium with its seek preview.
#include "menustates/MenuStateMachine.h"

#include "audio/AudioScene.h"
#include "foundation/learningmodules/LearningModuleState.h"
#include "foundation/voxels/raster/Raster.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "keyframes/KeyFrameManager.h"
#include "narration/NarrationPlayer.h"
#include "presentations/PresentationManager.h"
#include "projects/ProjectServices.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qegui/Button.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Slider.h"
#include "qeframework/qematerials/Material.h"
#include "qeframework/qetextengine/LabelTextureFactory.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "qeframework/qetexture/FBO.h"
#include "qeframework/qetexture/Texture.h"
#include "qeframework/qetexture/TextureManager.h"
#include "toolchain/Toolchain.h"
#include "virtualdisplay/VirtualDisplay.h"

#include <cmath>
#include <cstdio>

namespace
{
constexpr double kPodiumPlayerTime = -2147483648.0;

GuiElement* Find(GuiElement* root, const char* name)
{
    return root ? root->FindChild(name) : nullptr;
}

void ShowTexture(GuiElement* element, const Qe::TexturePtr& texture)
{
    if (!element)
        return;
    if (const MaterialPtr& material = element->GetRenderProxy().GetMaterial())
        material->m_textures.assign(1, texture);
}

void ShowTextureFile(GuiElement* element, const char* file)
{
    ShowTexture(element, TextureManager::Instance().GetTexture(file, false));
}

// The first texture becomes the file's; the others stay.
void ReplaceFirstTexture(GuiElement* element, const char* file)
{
    if (!element)
        return;
    if (const MaterialPtr& material = element->GetRenderProxy().GetMaterial())
    {
        Qe::TexturePtr texture = TextureManager::Instance().GetTexture(file, false);
        if (material->m_textures.empty())
            material->m_textures.push_back(texture);
        else
            material->m_textures[0] = texture;
    }
}

void SetShownAndInteractive(GuiElement* element, bool on)
{
    if (!element)
        return;
    element->SetVisible(on);
    element->SetEnabled(on);
}
} // namespace

std::string MenuStateMachine::SeekTimeText(float seconds)
{
    const int whole = std::isfinite(seconds) && seconds > 0.0f ? int(seconds) : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d", whole / 60, whole % 60);
    return text;
}

void MenuStateMachine::RefreshPanels()
{
    if (!m_display)
        return;
    GUILoader& loader = GUILoader::Instance();
    GuiElement* bar = m_documents[kNavigationDocument];
    GuiElement* podium = m_documents[kPodiumDocument];

    const bool locked = m_display->GetIsLocationLocked();
    for (GuiElement* pin : {Find(bar, "PinIcon"), Find(podium, "PinIcon")})
        if (pin)
        {
            pin->GetRenderProxy().SetColor(loader.GetColorVariable(locked ? "White" : "OffWhite"));
            ReplaceFirstTexture(pin, locked ? "pin_off.pvr" : "pin.pvr");
        }

    const bool podiumShown = m_display->IsViewVisible(VirtualDisplay::kViewerPodium);
    SetShownAndInteractive(Find(bar, "LockButton"), !podiumShown);
    SetShownAndInteractive(Find(bar, "GrabBar"), !podiumShown);

    if (m_toolchain)
    {
        static const char* const kMarkers[3] = {"Indicator1", "Indicator2", "Indicator3"};
        for (bool primary : {false, true})
        {
            GuiElement* toolbar = GetToolbarRoot(primary);
            const size_t slot = m_toolchain->GetActiveSlot(primary ? 1 : 0);
            const bool menuShown = m_display->IsViewVisible(
                primary ? VirtualDisplay::kRightToolMenu : VirtualDisplay::kLeftToolMenu);
            for (size_t i = 0; i < 3; ++i)
                if (GuiElement* marker = Find(toolbar, kMarkers[i]))
                    marker->SetVisible(slot == i && !menuShown);
        }
    }

    const struct
    {
        const char* button;
        IState::MenuID id;
        bool needsProject;
    } kNavigation[] = {{"ProjectsButton", IState::MainMenu, false},
                       {"ImageSettingsButton", IState::DenseVoxelAction, true},
                       {"ExitProjectButton", IState::Default, true},
                       {"TutorialsButton", IState::Help, false},
                       {"SettingsButton", IState::Config, false}};
    const bool project = m_core && m_core->GetCurrentProject();
    const IState* front = GetFrontState();
    const bool mainShown = m_display->IsViewVisible(VirtualDisplay::kMainView);
    const glm::vec4 white = loader.GetColorVariable("White");
    const glm::vec4 inactive = loader.GetColorVariable("InactiveLightGray");
    for (const auto& n : kNavigation)
    {
        GuiElement* element = Find(bar, n.button);
        if (!element)
            continue;
        auto* button = dynamic_cast<Button*>(element);
        const bool usable = project || !n.needsProject;
        if (button)
            button->SetChecked(usable && front && front->GetMenuID() == n.id && mainShown);
        element->SetEnabled(usable);
        if (GuiElement* icon = element->FindChild("Icon"))
            icon->GetRenderProxy().SetColor(usable ? white : inactive);
    }
}

void MenuStateMachine::RefreshPodium()
{
    if (!m_display || !m_core)
        return;
    PresentationManager* presentations = m_core->GetPresentationManager();
    LearningModuleState* module = m_core->GetLearningModuleState();
    KeyFrameManager* keyFrames = m_core->GetKeyFrameManager();
    const int narrationState = NarrationState();
    const int presentationState = presentations ? presentations->GetState() : 0;
    const bool moduleRunning = module && module->IsRunning();
    if (!moduleRunning)
        m_podiumDismissed = false;
    const bool active = narrationState == 2 || narrationState == 3 || moduleRunning;
    m_display->SetViewVisible(VirtualDisplay::kViewerPodium,
                              active && !m_podiumDismissed &&
                                  !(keyFrames && keyFrames->GetIsCapturing()));
    if (!active)
        return;
    GuiElement* podium = m_documents[kPodiumDocument];
    AudioScene* audio = m_core->GetAudioScene();
    const float gain = audio ? audio->GetUserGain(0) : 1.0f;
    if (auto* slider = dynamic_cast<Slider*>(Find(podium, "VolumeSlider")))
        slider->SetValue(gain);
    GuiElement* playPause = Find(podium, "PlayPauseButton");
    if (narrationState == 3 || narrationState == 2)
    {
        if (playPause)
            playPause->SetEnabled(true);
        ShowTextureFile(Find(playPause, "Icon"),
                        narrationState == 3 ? "play_icon_white.pvr" : "pause_icon_white.pvr");
    }
    else if (playPause)
        playPause->SetEnabled(false);
    ShowTextureFile(Find(Find(podium, "VolumeButton"), "Icon"),
                    gain == 0.0f ? "mute.pvr" : "sound.pvr");
    if (presentationState == 1 || narrationState == 2)
        UpdateCurrentPresentationTime(kPodiumPlayerTime);
    if (m_seekHover && (presentationState == 1 || narrationState == 2 || narrationState == 3))
        DrawSeekPreview(presentationState == 1);
}

void MenuStateMachine::DrawSeekPreview(bool presenting)
{
    NarrationPlayer* narration = m_core->GetNarrationPlayer();
    PresentationManager* presentations = m_core->GetPresentationManager();
    if (!m_seekTarget || !m_seekThumbnail || (presenting ? !presentations : !narration))
        return;
    const float duration = presenting ? presentations->GetCurrentPlayingPresentationDuration()
                                      : narration->GetPlayingNarrationDuration();
    const float seek = m_seekFraction * duration;
    const Raster image =
        presenting ? presentations->GetSeekThumbnail(seek) : narration->GetSeekThumbnail(seek);
    const float shown = duration < seek ? duration : seek >= 0.0f ? seek : 0.0f;

    // The preview's corners in the podium's frame, then in the world.
    const float w = 0.8f * m_display->GetSize().x;
    const float x = m_seekFraction * w * 0.8f + w * 0.1f - w * 0.5f;
    const float h = w * 0.25f * 0.5f;
    const float top = w * 0.25f * 0.703125f + 0.09f;
    const float bottom = 0.09f;
    const glm::mat4 frame = m_display->GetViewerPodiumTransform();
    const glm::vec3 a(frame * glm::vec4(x - h, top, 0.01f, 1.0f));
    const glm::vec3 b(frame * glm::vec4(x - h, bottom, 0.01f, 1.0f));
    const glm::vec3 c(frame * glm::vec4(x + h, top, 0.01f, 1.0f));

    auto& gl = OpenGL::Get();
    Qe::TexturePtr picture = Qe::Texture::Create();
    picture->Bind(0);
    const glm::ivec3 size = image.GetSize();
    const bool hasImage = image.GetData() && size.x > 0 && size.y > 0 &&
                          image.GetDataSize() >= uint64_t(size.x) * uint64_t(size.y) * 3u;
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8, hasImage ? size.x : 1, hasImage ? size.y : 1, 0,
                  GL_RGB, GL_UNSIGNED_BYTE, hasImage ? image.GetData() : nullptr);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    picture->Unbind();

    Qe::TexturePtr label;
    if (LabelTextureFactory* labels = m_core->GetLabelTextureFactory())
    {
        const glm::ivec2 labelSize(320, 45);
        label = labels->GetLabelTexture(
            SeekTimeText(shown), glm::vec4(0, 0, 0, 255), glm::vec4(0.23f, 0.23f, 0.23f, 1.0f),
            TextEngine::Instance().GetFontStyle("Large"), &labelSize, true);
    }
    ShowTexture(m_seekThumbnail->FindChild("Image"), picture);
    if (label)
        ShowTexture(m_seekThumbnail->FindChild("TimeLabel"), label);

    Qe::TexturePtr target = Qe::Texture::Create();
    target->Bind(0);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 320, 225, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    target->Unbind();
    m_seekTarget->SetColorTexture(target);

    gl.Disable(GL_CULL_FACE);
    int width = 0;
    int height = 0;
    m_seekTarget->GetSize(width, height);
    GuiViewport viewport;
    viewport.aspect = height > 0 ? float(width) / float(height) : 1.0f;
    viewport.widthPixels = width;
    viewport.heightPixels = height;
    m_seekThumbnail->Layout(viewport, 0.0f, true);
    m_seekTarget->Bind();
    gl.Viewport(0, 0, width, height);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    TextEngine& text = TextEngine::Instance();
    text.SetViewportSize(glm::ivec2(width, height));
    text.SetDPI(72, 72);
    glm::mat4 projection(1.0f);
    projection[0][0] = width > 0 ? float(height) / float(width) : 1.0f;
    m_seekThumbnail->Draw(projection, true);
    text.Flush();
    m_seekTarget->Unbind();

    if (GeometryRenderer* renderer = m_core->GetGeometryRenderer())
    {
        renderer->SetBillboardTexture(target, glm::ivec2(0), glm::ivec2(0));
        const glm::ivec4 opaque(255, 255, 255, 255);
        renderer->AddVertex(a, 0.05f, opaque);
        renderer->AddVertex(c, 0.05f, opaque);
        renderer->AddVertex(b, 0.05f, opaque);
        renderer->EmitRoundedBillboards();
    }
}
