#include "toolchain/tools/keyframetool/KeyFrameToolMenuHandler.h"

#include "capture/CaptureManager.h"
#include "capture/CaptureServices.h"
#include "capture/KeyFrameCaptureReceiver.h"
#include "configsettings/ConfigManager.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "keyframes/ITrack.h"
#include "keyframes/KeyFrameManager.h"
#include "keyframes/WorldStateTrack.h"
#include "logging/Print.h"
#include "menustates/MenuStateMachine.h"
#include "multiplayer/MultiplayerClient.h"
#include "projects/BaseProject.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qegui/Button.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qegui/ScrollWindow.h"
#include "qeframework/qegui/Slider.h"
#include "qeframework/qegui/Timeline.h"
#include "qeframework/qematerials/Material.h"
#include "qeframework/qescene/RenderProxy.h"
#include "qeframework/qeshader/ShaderCache.h"
#include "qeframework/qevr/IController.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateBlock.h"
#include "taskmanager/TaskManager.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/tools/keyframetool/KeyFrameToolLogic.h"
#include "toolchain/tools/keyframetool/KeyFrameToolServices.h"
#include "vrroom/RoomManager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace
{
constexpr int kTrack = KeyFrameToolLogic::kWorldStateTrack;
constexpr int kRuleLeft = 1;
constexpr int kRuleWidth = 3;
constexpr int kRuleTop = 4;
constexpr int kRuleHeight = 6;
constexpr int kUnitRel = 1;
constexpr int kUnitPt = 2;
constexpr int32_t kSeekPastLast = 100000;

template <typename T> T* Element(GuiElement* root, const char* name)
{
    return root ? dynamic_cast<T*>(root->FindChild(name)) : nullptr;
}

glm::vec4 Colour(const char* name)
{
    return GUILoader::Instance().GetColorVariable(name);
}

bool IsNone(const KeyFrameSpan& span)
{
    return span.time == -1 && span.hold == -1;
}

KeyFrameToolServices* ServicesOf(const Tool& tool)
{
    return ToolServicesOf<KeyFrameToolServices>(tool.GetHost());
}

// The element of the template document by name, taken out of it.
std::unique_ptr<GuiElement> TakeTemplate(GuiElement* document, const char* name)
{
    return std::unique_ptr<GuiElement>(document ? document->RemoveChildByName(name) : nullptr);
}
} // namespace

KeyFrameToolMenuHandler::KeyFrameToolMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}

void KeyFrameToolMenuHandler::LoadTemplates()
{
    // At the first time line: a host that only reads the tool document loads no menus.
    if (m_templatesLoaded)
        return;
    m_templatesLoaded = true;
    std::unique_ptr<GuiElement> document(
        GUILoader::Instance().LoadDOC("RotationKeyframeTemplate.xml"));
    m_rotationTemplate = TakeTemplate(document.get(), "keyframe_rotation");
    m_eventTemplate = TakeTemplate(document.get(), "keyframe_event");
    m_backgroundTemplate = TakeTemplate(document.get(), "keyframe_event_background");
}

KeyFrameToolMenuHandler::~KeyFrameToolMenuHandler()
{
    *m_alive = false;
}

KeyFrameManager* KeyFrameToolMenuHandler::Keys() const
{
    KeyFrameToolServices* services = ServicesOf(*m_tool);
    return services ? services->GetToolKeyFrames() : nullptr;
}

KeyFrameToolLogic* KeyFrameToolMenuHandler::GetLogic() const
{
    return m_tool->Find<KeyFrameToolLogic>();
}

void KeyFrameToolMenuHandler::MarkDirty() const
{
    if (KeyFrameManager* keys = Keys())
        keys->SetAreMenusDirty(true, true);
}

int32_t KeyFrameToolMenuHandler::SeekTarget(int32_t clicked, int32_t lastKeyFrameTime)
{
    const int32_t whole = clicked - clicked % 100;
    return std::min(whole, lastKeyFrameTime + kSeekPastLast);
}

glm::ivec2 KeyFrameToolMenuHandler::VideoSize(const std::string& mode, int resolution)
{
    if (mode == "Stereo 360")
        return {resolution, resolution};
    if (mode == "Mono 360")
        return {2 * resolution, resolution};
    if (mode == "Stereo 180")
        return {resolution / 2, resolution};
    return {resolution * 16 / 9, resolution};
}

std::string KeyFrameToolMenuHandler::AxisName(const glm::vec3& d)
{
    if (d == glm::vec3(0.0f))
        return "";
    const char* names[3][2] = {{"x_pos", "x_neg"}, {"y_pos", "y_neg"}, {"z_pos", "z_neg"}};
    for (int axis = 0; axis < 3; ++axis)
        for (int sign = 0; sign < 2; ++sign)
        {
            glm::vec3 unit(0.0f);
            unit[axis] = sign == 0 ? 1.0f : -1.0f;
            if (d == unit)
                return names[axis][sign];
        }
    return "custom";
}

GuiElement* KeyFrameToolMenuHandler::LoadMenu()
{
    m_menuRoot = GUILoader::Instance().LoadDOC("KeyFrameToolMenu.xml");
    // A new time line has no markers yet.
    m_builtFrames.clear();
    m_builtTotal = -1;
    if (!m_menuRoot)
        return nullptr;
    // The time line scrolls freely.
    if (auto* window = Element<ScrollWindow>(m_menuRoot, "keyframe_timeline_scrollwindow"))
        window->SetSnapInterval(std::numeric_limits<float>::min());
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    KeyFrameManager* keys = Keys();
    if (!controller || !keys)
        return m_menuRoot;
    const bool right = controller->GetIsRight();
    SetZoom(ConfigManager::GetFloatVariable(right ? "timelineZoomR" : "timelineZoomL"), right);
    Refresh();
    if (auto* timeline = Element<Timeline>(m_menuRoot, "keyframe_timeline"))
    {
        // The click seeks on the next frame, outside the widget's own event handling.
        std::weak_ptr<bool> alive = m_alive;
        timeline->SetSeekCallback(
            [this, alive](int32_t time)
            {
                TaskManager::GetInstance().AddMainThreadTask(
                    [this, alive, time]
                    {
                        if (const std::shared_ptr<bool> live = alive.lock(); live && *live)
                            Seek(time);
                    });
            });
    }
    RebuildTimeline(keys->GetTotalTime(), true);
    return m_menuRoot;
}

void KeyFrameToolMenuHandler::Seek(int32_t clicked)
{
    KeyFrameManager* keys = Keys();
    if (!keys)
        return;
    const std::shared_ptr<ITrack> track = keys->GetKeyFrameTrack(kTrack);
    int32_t last = 0;
    if (track && !track->GetKeyFrames().empty())
        last = track->GetKeyFrames().rbegin()->first;
    const int32_t target = SeekTarget(clicked, last);
    KeyFrameToolLogic* logic = GetLogic();
    if (logic && logic->GetMoveKeyFrame())
        keys->SetTimeAndMoveKeyFrame(kTrack, target);
    else
        keys->SetTime(target, false);
    Refresh();
}

void KeyFrameToolMenuHandler::SetZoom(float zoom, bool rightHand)
{
    if (!std::isfinite(zoom))
        return;
    ConfigManager::SetFloatVariable(rightHand ? "timelineZoomR" : "timelineZoomL", zoom);
    if (auto* slider = Element<Slider>(m_menuRoot, "keyframe_timeline_zoom_slider"))
        slider->SetValue(zoom);
    auto* timeline = Element<Timeline>(m_menuRoot, "keyframe_timeline");
    if (timeline)
        timeline->SetZoom(zoom);
    if (auto* window = Element<ScrollWindow>(m_menuRoot, "keyframe_timeline_scrollwindow");
        window && timeline)
        window->SetContentLength(zoom * timeline->GetBaseWidth());
}

void KeyFrameToolMenuHandler::Refresh()
{
    KeyFrameManager* keys = Keys();
    auto* timeline = Element<Timeline>(m_menuRoot, "keyframe_timeline");
    GuiElement* cursor = m_menuRoot ? m_menuRoot->FindChild("keyframe_timeline_cursor") : nullptr;
    if (!keys || !timeline)
        return;
    const int32_t time = keys->GetTime();
    const std::pair<bool, bool> dirty = keys->GetAreMenusDirty();
    const bool own = m_tool->IsPrimary() ? dirty.first : dirty.second;
    RebuildTimeline(keys->GetTotalTime(), own || time != keys->GetLastTime());
    if (cursor && timeline->GetDuration() > 0)
        cursor->SetLayoutRule(kRuleLeft, kUnitRel,
                              float(time) / float(timeline->GetDuration()) * 100.0f);

    const std::shared_ptr<ITrack> track = keys->GetKeyFrameTrack(kTrack);
    const KeyFrameSpan span = track ? track->GetKeyFrameSpan(time) : KeyFrameSpan();
    const bool onKeyFrame = !IsNone(span);
    const std::map<int32_t, int32_t> frames =
        track ? track->GetKeyFrames() : std::map<int32_t, int32_t>();
    const bool hasKeys = !frames.empty();

    const glm::vec4 button = Colour("Button");
    const glm::vec4 inactiveButton = Colour("InactiveButton");
    const glm::vec4 inactiveGray = Colour("InactiveLightGray");
    const glm::vec4 accent = Colour("AccentSolid");
    const glm::vec4 accentDark = Colour("AccentDark");
    struct Control
    {
        const char* name;
        bool enabled;
        glm::vec4 on;
        glm::vec4 off;
    };
    const Control controls[] = {
        {"delete_keyframe_button", onKeyFrame, accentDark, inactiveButton},
        {"move_keyframe_checkbox", onKeyFrame, accent, inactiveGray},
        {"prev_keyframe_button", hasKeys, button, inactiveButton},
        {"next_keyframe_button", hasKeys, button, inactiveButton},
        {"keyframe_hold_slider", onKeyFrame, accentDark, inactiveGray},
        {"delete_all_keyframes_button", hasKeys, accentDark, inactiveButton},
        {"pause_play_button", hasKeys, accentDark, inactiveButton},
        {"export_button", hasKeys, accentDark, inactiveButton},
    };
    for (const Control& control : controls)
        if (GuiElement* element = m_menuRoot->FindChild(control.name))
        {
            element->SetEnabled(control.enabled);
            element->GetRenderProxy().SetColor(control.enabled ? control.on : control.off);
        }

    const bool rotatable = onKeyFrame && hasKeys && span.time != frames.begin()->first;
    auto* hold = Element<Slider>(m_menuRoot, "keyframe_hold_slider");
    auto* label = Element<Label>(m_menuRoot, "current_keyframe_label");
    GuiElement* axes = m_menuRoot->FindChild("360_buttons_root");
    if (axes)
    {
        axes->SetEnabled(rotatable);
        axes->ForEachChild(
            [&](GuiElement* child)
            { child->GetRenderProxy().SetColor(onKeyFrame ? button : inactiveButton); });
    }
    keys->SetShowRotationHandle(rotatable);
    if (onKeyFrame)
    {
        if (hold)
            hold->SetValue(float(span.hold) / 1000.0f);
        int n = 1;
        for (const auto& frame : frames)
        {
            if (frame.first == span.time)
                break;
            ++n;
        }
        if (label)
            label->SetText("<b>Frame " + std::to_string(n) + "</b>", false);
        if (cursor)
            SetCursorPulsing(*cursor, false);
    }
    else
    {
        if (hold)
            hold->SetValue(0.0f);
        if (label)
            label->SetText("<b>No Frame</b>", false);
        if (cursor)
            SetCursorPulsing(*cursor, true);
    }
    KeyFrameToolServices* services = ServicesOf(*m_tool);
    StateSync::WorldState* world = services ? services->GetWorldState() : nullptr;
    if (rotatable && axes && world)
    {
        const std::string name =
            AxisName(world->Get<glm::vec3>(StateSync::WorldStateBlock::RotationDirection));
        const glm::vec4 chosen = Colour("AccentDarker");
        axes->ForEachChild(
            [&](GuiElement* child)
            { child->GetRenderProxy().SetColor(child->GetName() == name ? chosen : button); });
    }
}

void KeyFrameToolMenuHandler::SetCursorPulsing(GuiElement& cursor, bool pulsing)
{
    std::shared_ptr<MaterialTemplate>& chosen = pulsing ? m_cursorPulsing : m_cursorStatic;
    if (!chosen)
    {
        const std::string program = pulsing ? "SpritePulsing" : "Sprite";
        chosen = MaterialRegistry::Instance().CreateTemplate(
            pulsing ? "keyframe_cursor_pulsing" : "keyframe_cursor_static",
            ShaderCache::Instance().GetProgram(program + ".fs", program + ".vs"));
    }
    // Refresh runs every frame: the cursor gets a new material only when its state changes,
    // and keeps its quad and colour.
    const MaterialPtr& current = cursor.GetRenderProxy().GetMaterial();
    if (current && current->m_template == chosen)
        return;
    RenderProxy proxy = cursor.GetRenderProxy();
    proxy.SetMaterial(chosen->CreateInstance(chosen->GetName()));
    cursor.SetRenderProxy(proxy);
}

void KeyFrameToolMenuHandler::PlaceHighlight(Timeline& timeline, int32_t time, int32_t hold,
                                             float total)
{
    const std::string name = "keyframe_event_" + std::to_string(time);
    if (!m_backgroundTemplate || time < 0)
        return;
    GuiElement* background = m_backgroundTemplate->CloneTree();
    background->SetName(name + "_background");
    background->SetLayoutRule(kRuleHeight, kUnitRel, 44.0f);
    background->SetLayoutRule(kRuleTop, kUnitRel, 28.0f);
    background->SetLayoutRule(kRuleLeft, kUnitRel, 100.0f / total * float(time) - 0.25f);
    if (hold != 0)
        background->SetLayoutRule(kRuleWidth, kUnitRel, float(hold) / total * 100.0f + 0.5f);
    else
        background->SetLayoutRule(kRuleWidth, kUnitPt, 10.0f);
    background->GetRenderProxy().SetColor(Colour("ContrastAccent"));
    // Behind its bar: the bar goes after it (the bars do not overlap one another).
    timeline.AddChild(background);
    if (GuiElement* bar = timeline.RemoveChildByName(name))
        timeline.AddChild(bar);
}

void KeyFrameToolMenuHandler::RebuildTimeline(int32_t totalTime, bool force)
{
    LoadTemplates();
    KeyFrameManager* keys = Keys();
    auto* timeline = Element<Timeline>(m_menuRoot, "keyframe_timeline");
    if (!keys || !timeline)
        return;
    const bool primary = m_tool->IsPrimary();
    const std::pair<bool, bool> dirty = keys->GetAreMenusDirty();
    const bool own = primary ? dirty.first : dirty.second;
    if (timeline->GetTicksRebuilt() || own || force)
    {
        const std::shared_ptr<ITrack> track = keys->GetKeyFrameTrack(kTrack);
        const std::map<int32_t, int32_t> frames =
            track ? track->GetKeyFrames() : std::map<int32_t, int32_t>();
        const float total = float(std::max(totalTime, 1));
        const KeyFrameSpan span = track ? track->GetKeyFrameSpan(keys->GetTime()) : KeyFrameSpan();
        // A moved time over the same key frames (a scrub, a preview) changes at most which
        // bar is highlighted: the bars and the rotation markers stay. Every edit of the key
        // frames marks the menus dirty and rebuilds them all.
        const bool same = !timeline->GetTicksRebuilt() && !own && frames == m_builtFrames &&
                          totalTime == m_builtTotal;
        if (same)
        {
            if (span.time != m_builtSpanTime || span.hold != m_builtSpanHold)
            {
                if (GuiElement* old = timeline->FindChild(
                        "keyframe_event_" + std::to_string(m_builtSpanTime) + "_background"))
                    delete timeline->RemoveChild(old);
                if (frames.count(span.time) && frames.at(span.time) == span.hold)
                    PlaceHighlight(*timeline, span.time, span.hold, total);
            }
        }
        else
        {
            // Markers of the last build go; the ticks stay.
            std::vector<GuiElement*> old;
            for (size_t i = 0; i < timeline->GetChildCount(); ++i)
            {
                GuiElement* child = timeline->GetChild(i);
                if (child->GetName().find("keyframe_event") != std::string::npos ||
                    child->GetName().find("keyframe_rotation") != std::string::npos)
                    old.push_back(child);
            }
            for (GuiElement* child : old)
                delete timeline->RemoveChild(child);

            const glm::vec4 contrast(glm::vec3(Colour("ContrastAccent")), 1.0f);
            const auto* worldTrack = dynamic_cast<const WorldStateTrack*>(track.get());
            if (m_rotationTemplate && worldTrack)
            {
                bool first = true;
                int32_t previousEnd = 0;
                for (const auto& [time, hold] : frames)
                {
                    if (!first && worldTrack->HasRotationAt(time))
                    {
                        GuiElement* marker = m_rotationTemplate->CloneTree();
                        marker->SetName("keyframe_rotation_" + std::to_string(previousEnd));
                        marker->GetRenderProxy().SetColor(contrast);
                        marker->SetLayoutRule(kRuleLeft, kUnitRel,
                                              100.0f / total * float(previousEnd));
                        marker->SetLayoutRule(kRuleWidth, kUnitRel,
                                              float(time - previousEnd) * 100.0f / total);
                        timeline->AddChild(marker);
                    }
                    first = false;
                    previousEnd = time + hold;
                }
            }
            int n = 1;
            for (const auto& [time, hold] : frames)
            {
                const std::string name = "keyframe_event_" + std::to_string(time);
                if (time == span.time && hold == span.hold)
                    PlaceHighlight(*timeline, time, hold, total);
                if (m_eventTemplate)
                {
                    GuiElement* bar = m_eventTemplate->CloneTree();
                    bar->SetName(name);
                    if (hold != 0)
                        bar->SetLayoutRule(kRuleWidth, kUnitRel, float(hold) / total * 100.0f);
                    else
                        bar->SetLayoutRule(kRuleWidth, kUnitPt, 5.0f);
                    bar->SetLayoutRule(kRuleHeight, kUnitRel, 40.0f);
                    bar->SetLayoutRule(kRuleTop, kUnitRel, 30.0f);
                    bar->SetLayoutRule(kRuleLeft, kUnitRel, 100.0f / total * float(time));
                    bar->GetRenderProxy().SetColor(
                        Colour(n % 2 ? "AccentSolid" : "AccentBrightSolid"));
                    if (auto* text = Element<Label>(bar, "keyframe_event_label"))
                    {
                        text->SetName(name + "_label");
                        text->SetText(" F" + std::to_string(n) + " ", false);
                    }
                    timeline->AddChild(bar);
                }
                ++n;
            }
            m_builtFrames = frames;
            m_builtTotal = totalTime;
        }
        m_builtSpanTime = span.time;
        m_builtSpanHold = span.hold;
        keys->SetAreMenusDirty(primary ? false : dirty.first, primary ? dirty.second : false);
        timeline->SetTicksRebuilt(false);
        KeyFrameToolLogic* logic = GetLogic();
        if (auto* move = Element<Button>(m_menuRoot, "move_keyframe_checkbox"))
            move->SetChecked(logic && logic->GetMoveKeyFrame());
        if (auto* capture = Element<Label>(m_menuRoot, "capture_button_label"))
            capture->SetText(keys->GetIsCapturing() ? "Cancel export" : "Export video", false);
        if (auto* play = Element<Label>(m_menuRoot, "pause_play_button_label"))
            play->SetText(
                keys->GetPlayKeyFrameSequence() ? "Pause key frames" : "Preview key frames", false);
    }
    timeline->SetDuration(totalTime);
}

void KeyFrameToolMenuHandler::SetHold(float seconds)
{
    if (auto* slider = Element<Slider>(m_menuRoot, "keyframe_hold_slider"))
        slider->SetValue(seconds);
    KeyFrameManager* keys = Keys();
    const std::shared_ptr<ITrack> track = keys ? keys->GetKeyFrameTrack(kTrack) : nullptr;
    if (!track || !std::isfinite(seconds) || seconds < 0.0f || seconds > 3600.0f)
        return;
    const KeyFrameSpan span = keys->GetKeyFrameTime(kTrack);
    if (IsNone(span))
        return;
    keys->SetTime(span.time, false);
    const int32_t hold = int32_t(seconds * 1000.0f) / 100 * 100;
    track->MoveKeyFrame(span.time, span.time, hold);
    MarkDirty();
}

void KeyFrameToolMenuHandler::SetRotation(const std::string& axis, bool on)
{
    KeyFrameToolServices* services = ServicesOf(*m_tool);
    KeyFrameManager* keys = Keys();
    MultiplayerClient* client = services ? services->GetMultiplayerClient() : nullptr;
    if (!keys || !client)
        return;
    if (!on)
    {
        client->UpdateRotationCount(0);
        client->UpdateRotationDirection(glm::vec3(0.0f));
    }
    else if (!axis.empty())
    {
        client->UpdateRotationCount(1);
        // The letter, one separator, then "pos" for the positive direction; a shorter name
        // is no axis.
        const int index = axis[0] == 'x' ? 0 : axis[0] == 'y' ? 1 : axis[0] == 'z' ? 2 : -1;
        if (index >= 0 && axis.size() >= 2)
        {
            glm::vec3 direction(0.0f);
            direction[index] = axis.compare(2, 3, "pos") == 0 ? 1.0f : -1.0f;
            client->UpdateRotationDirection(direction);
        }
    }
    else
    {
        client->UpdateRotationCount(1);
        client->UpdateRotationDirection(keys->GetRotationDirection());
    }
    // The key frame is recorded again with its own time and hold: it keeps its camera and its
    // place and takes the new rotation.
    const std::shared_ptr<ITrack> track = keys->GetKeyFrameTrack(kTrack);
    const KeyFrameSpan span = keys->GetKeyFrameTime(kTrack);
    if (track && !IsNone(span))
        track->AddKeyFrame(span.time, span.hold, false);
    MarkDirty();
    Refresh();
}

void KeyFrameToolMenuHandler::ToggleExport()
{
    KeyFrameToolServices* services = ServicesOf(*m_tool);
    KeyFrameManager* keys = Keys();
    CaptureManager* capture = services ? services->GetCaptureManager() : nullptr;
    const std::shared_ptr<ITrack> track = keys ? keys->GetKeyFrameTrack(kTrack) : nullptr;
    if (!track || track->GetKeyFrames().empty() || !capture)
        return;
    if (keys->GetIsCapturing())
    {
        capture->SetReciever(nullptr);
        keys->SetIsCapturing(false);
        RoomManager* room = services->GetRoom();
        if (room && room->HasProgressBar())
            room->CloseProgressBar();
        MarkDirty();
        return;
    }
    keys->SetPlayKeyFrameSequence(false);
    BaseProject* project = services->GetProject();
    const std::string name =
        (project ? project->GetProjectName() : std::string()) + Qe::FileSystem::GenDateTimeSecStr();
    m_lastExportPath = Qe::FileSystem::GetAbsolutePath(name, Qe::Location::UserVideos).string();
    const glm::ivec2 size = VideoSize(ConfigManager::GetStringVariable("videoCaptureMode"),
                                      ConfigManager::GetIntVariable("videoCaptureResolution"));
    capture->SetReciever(std::make_shared<KeyFrameCaptureReceiver>(
        m_lastExportPath, size, keys->GetEndTime(),
        ToolServicesOf<CaptureServices>(m_tool->GetHost())));
    keys->SetShouldStartCapture(true);
    if (GeometryRenderer* renderer = m_tool->GetHost()->GetGeometryRenderer())
        renderer->Clear(false);
    keys->SetTime(0, true);
    MarkDirty();
}

void KeyFrameToolMenuHandler::AskToDelete(bool all)
{
    KeyFrameToolServices* services = ServicesOf(*m_tool);
    MenuStateMachine* menus = services ? services->GetMenuStateMachine() : nullptr;
    if (!menus || (all && !services->GetProject()))
        return;
    std::weak_ptr<bool> alive = m_alive;
    auto remove = [this, alive, all]
    {
        const std::shared_ptr<bool> live = alive.lock();
        KeyFrameManager* keys = live && *live ? Keys() : nullptr;
        if (!keys)
            return;
        if (all)
        {
            keys->DeleteAllKeyFrames();
            RebuildTimeline(keys->GetTotalTime(), true);
        }
        else
        {
            keys->DeleteCurrentKeyFrame(kTrack);
            keys->JumpTimeToKeyFrame(kTrack, false);
            keys->SetAreMenusDirty(true, true);
        }
        Refresh();
    };
    menus->ShowPrompt(all ? "All frames will be permanently deleted."
                          : "The selected frame will be permanently deleted.",
                      all ? "Delete all key frames?" : "Delete selected key frame?", "Cancel",
                      "Delete", "", [] {}, remove, {});
}

void KeyFrameToolMenuHandler::OnEvent(const Qe::BasicEvents::GUIAction& action)
{
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    KeyFrameManager* keys = Keys();
    if (!controller || !keys)
        return;
    const std::string& name = action.action;
    const std::shared_ptr<ITrack> track = keys->GetKeyFrameTrack(kTrack);
    const bool hasKeys = track && !track->GetKeyFrames().empty();
    if (name == "keyframe_timeline_zoom")
        SetZoom(action.valueA, controller->GetIsRight());
    else if (name == "keyframe_hold")
        SetHold(action.valueA);
    else if (name == "keyframe_pause_play")
    {
        if (!hasKeys)
            return;
        if (KeyFrameToolLogic* logic = GetLogic())
            logic->SetMoveKeyFrame(false);
        keys->SetPlayKeyFrameSequence(!keys->GetPlayKeyFrameSequence());
        MarkDirty();
    }
    else if (name == "jump_next" || name == "jump_previous")
    {
        keys->JumpTimeToKeyFrame(kTrack, name == "jump_next");
        Refresh();
    }
    else if (name == "move_keyframe")
    {
        if (KeyFrameToolLogic* logic = GetLogic())
            logic->SetMoveKeyFrame(action.checked);
        MarkDirty();
    }
    else if (name == "delete_keyframe")
        AskToDelete(false);
    else if (name == "delete_all_keyframes")
        AskToDelete(true);
    else if (name == "360")
        SetRotation(action.argument, action.checked);
    else if (name == "keyframe_capture")
        ToggleExport();
}
