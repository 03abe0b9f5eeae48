// The Audio tab (device lists, test tone, spatial audio, level bars) and the General tab's
// avatar and microphone panel.
#include "menustates/config/ConfigMenuState.h"

#include "audio/AudioDeviceSelector.h"
#include "audio/AudioScene.h"
#include "avatarmanager/AvatarManager.h"
#include "configsettings/ConfigManager.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "menustates/MenuStateMachine.h"
#include "projects/ProjectServices.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/GuiWidget.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qegui/ScrollWindow.h"
#include "qeframework/qegui/TriangleMesh.h"
#include "qeframework/qescene/RenderProxy.h"
#include "qeframework/qetextengine/TextEngine.h"

#include <algorithm>

namespace
{
const float kLevelFactors[5] = {0.0003f, 0.0006f, 0.0009f, 0.0006f, 0.0003f};
const char* const kLevelBars[5] = {"input1", "input2", "input3", "input4", "input5"};
const char* const kMicrophoneFills[5] = {"MicrophoneFill1", "MicrophoneFill2", "MicrophoneFill3",
                                         "MicrophoneFill4", "MicrophoneFill5"};

// Length of the line terminator starting at i (as the regular expressions' "." sees them:
// LF, CR, U+2028, U+2029), 0 when none starts there.
size_t TerminatorAt(const std::string& text, size_t i)
{
    if (text[i] == '\n' || text[i] == '\r')
        return 1;
    if (i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xE2 &&
        static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
         static_cast<unsigned char>(text[i + 2]) == 0xA9))
        return 3;
    return 0;
}

// The first match of "\(.*\)?" (closing optional) or "\(.*\)" (closing required), as the
// ECMAScript engine finds it: the leftmost "(" that can start a match, the greedy run to the
// end of its line, then back to the last ")" when one is required. Written out because the
// library's backtracking engine recurses once per character, which long names overflow.
bool FindParenthesised(const std::string& name, bool closingRequired, std::string& inner)
{
    for (size_t open = name.find('('); open != std::string::npos; open = name.find('(', open + 1))
    {
        size_t end = open + 1;
        while (end < name.size() && TerminatorAt(name, end) == 0)
            ++end;
        std::string match = name.substr(open, end - open);
        if (closingRequired)
        {
            const size_t close = match.rfind(')');
            if (close == std::string::npos || close == 0)
                continue;
            match.resize(close + 1);
        }
        inner = match.substr(1);
        if (!inner.empty() && inner.back() == ')')
            inner.pop_back();
        return true;
    }
    return false;
}

// Control characters go (they have no glyph and could break the label's markup), then the
// text is cut on a character boundary with "..." after it.
std::string CleanLabel(const std::string& text, size_t maxBytes)
{
    std::string clean;
    clean.reserve(std::min(text.size(), maxBytes + 4));
    for (const char c : text)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            continue;
        clean.push_back(c);
        if (clean.size() > maxBytes + 4)
            break;
    }
    if (clean.size() <= maxBytes)
        return clean;
    size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(clean[cut]) & 0xC0) == 0x80)
        --cut;
    clean.resize(cut);
    return clean + "...";
}
} // namespace

std::string ConfigMenuState::ShortInputName(const std::string& name)
{
    std::string inner;
    return FindParenthesised(name, false, inner) ? CleanLabel(inner, kMaxDeviceLabelBytes)
                                                 : std::string();
}

std::string ConfigMenuState::ShortOutputName(const std::string& name)
{
    std::string inner;
    return FindParenthesised(name, true, inner) ? CleanLabel(inner, kMaxDeviceLabelBytes)
                                                : std::string();
}

std::string ConfigMenuState::ShortMicrophoneName(const std::string& name)
{
    std::string inner;
    return CleanLabel(FindParenthesised(name, false, inner) ? inner : name, kMaxDeviceLabelBytes);
}

float ConfigMenuState::LevelBarPercent(int32_t amplitude, float factor)
{
    const float a = float(std::max(amplitude, 1));
    return std::min(a * factor + 0.05f, 1.0f) * 100.0f;
}

void ConfigMenuState::BuildAudioTab()
{
    ProjectServices* core = GetCore();
    AudioScene* audio = core ? core->GetAudioScene() : nullptr;
    On("select_audio_input",
       [audio, this](const Qe::BasicEvents::GUIAction& event)
       {
           AudioDeviceSelector* selector = audio ? audio->GetDeviceSelector() : nullptr;
           if (!selector || !selector->SetInputDevice(event.argument))
               return;
           m_inputDirty = true;
           ConfigManager::SetStringVariable("defaultAudioInput", event.argument);
       });
    On("select_audio_output",
       [audio, this](const Qe::BasicEvents::GUIAction& event)
       {
           AudioDeviceSelector* selector = audio ? audio->GetDeviceSelector() : nullptr;
           if (!selector || !selector->SetOutputDevice(event.argument))
               return;
           m_outputDirty = true;
           ConfigManager::SetStringVariable("defaultAudioOutput", event.argument);
       });
    On("button_audioOutputTest",
       [audio](const Qe::BasicEvents::GUIAction&)
       {
           if (audio)
               audio->QueueTone(1);
       });
    BindCheck("check_useSpatialAudio", "useSpatialAudio", "useSpatialAudio");
}

void ConfigMenuState::PollDevices()
{
    ProjectServices* core = GetCore();
    AudioScene* audio = core ? core->GetAudioScene() : nullptr;
    AudioDeviceSelector* selector = audio ? audio->GetDeviceSelector() : nullptr;
    if (selector)
    {
        if (m_inputDirty)
        {
            RebuildInputDeviceList();
            m_inputDirty = false;
        }
        else if (int32_t(selector->GetAvailableInputDeviceNames().size()) != m_knownInputCount ||
                 selector->GetCurrentInputDeviceName() != m_knownInput)
            RebuildInputDeviceList();
        if (m_outputDirty)
        {
            RebuildOutputDeviceList();
            m_outputDirty = false;
        }
        else if (int32_t(selector->GetAvailableOutputDeviceNames().size()) != m_knownOutputCount ||
                 selector->GetCurrentOutputDeviceName() != m_knownOutput)
            RebuildOutputDeviceList();
    }
    UpdateInputLevelBars();
}

void ConfigMenuState::RebuildInputDeviceList()
{
    RebuildDeviceList(true);
}

void ConfigMenuState::RebuildOutputDeviceList()
{
    RebuildDeviceList(false);
}

void ConfigMenuState::RebuildDeviceList(bool input)
{
    if (m_currentTab != Audio)
        return;
    ProjectServices* core = GetCore();
    AudioScene* audio = core ? core->GetAudioScene() : nullptr;
    AudioDeviceSelector* selector = audio ? audio->GetDeviceSelector() : nullptr;
    if (!selector)
        return;
    const std::string current =
        input ? selector->GetCurrentInputDeviceName() : selector->GetCurrentOutputDeviceName();
    const std::vector<std::string> names = input ? selector->GetAvailableInputDeviceNames()
                                                 : selector->GetAvailableOutputDeviceNames();
    (input ? m_knownInputCount : m_knownOutputCount) = int32_t(names.size());
    (input ? m_knownInput : m_knownOutput) = current;

    auto* container = dynamic_cast<ScrollWindow*>(
        Find(input ? "audio_input_list_container" : "audio_output_list_container"));
    GuiElement* itemTemplate = input ? m_inputTemplate : m_outputTemplate;
    if (!container || !itemTemplate)
        return;
    container->ForEachChild([](GuiElement* child) { child->UnregisterInput(); });
    container->DeleteChildren();
    Qe::EventManager* events = m_blocked ? nullptr : GetEventManager();
    const glm::vec4 highlight = GUILoader::Instance().GetColorVariable("Button");
    for (size_t i = 0; i < names.size(); ++i)
    {
        const std::string& name = names[i];
        GuiElement* item = itemTemplate->CloneTree();
        item->SetLayoutRule(LayoutRule::Top, LayoutRule::Pt, kItemPitch * float(i));
        GuiElement* root = item->FindChild("item_root");
        if (auto* widget = dynamic_cast<GuiWidget*>(root))
            widget->SetArgument(name);
        if (auto* label = dynamic_cast<Label*>(item->FindChild("item_name")))
            label->SetText(input ? ShortInputName(name) : ShortOutputName(name), false);
        if (root)
        {
            if (name == current)
                root->GetRenderProxy().SetColor(highlight);
            root->SetName("item_root_" + name);
        }
        if (events)
            item->RegisterInput(events, 1);
        container->AddChild(item);
    }
    container->SetContentLength(kItemSlot * float(names.size()));
    container->SetSnapInterval(kItemSlot);
}

void ConfigMenuState::UpdateInputLevelBars()
{
    ProjectServices* core = GetCore();
    AudioScene* audio = core ? core->GetAudioScene() : nullptr;
    const int32_t amplitude = audio ? audio->GetCaptureAmplitude() : 0;
    for (size_t i = 0; i < 5; ++i)
        if (GuiElement* bar = Find(kLevelBars[i]))
            bar->SetLayoutRule(LayoutRule::Height, LayoutRule::Rel,
                               LevelBarPercent(amplitude, kLevelFactors[i]));
}

void ConfigMenuState::UpdateMicrophoneMeter()
{
    ProjectServices* core = GetCore();
    AudioScene* audio = core ? core->GetAudioScene() : nullptr;
    const int32_t amplitude = std::max(audio ? audio->GetCaptureAmplitude() : 0, 1);
    for (int i = 0; i < 5; ++i)
        if (GuiElement* fill = Find(kMicrophoneFills[i]))
            fill->SetVisible(amplitude < 200 * (i + 1));
}

void ConfigMenuState::FillAvatarPanel()
{
    ProjectServices* core = GetCore();
    const auto argb = uint32_t(ConfigManager::GetIntVariable("avatarColorARGB"));
    const int r = int((argb >> 16) & 0xFF);
    const int g = int((argb >> 8) & 0xFF);
    const int b = int(argb & 0xFF);
    AudioScene* audio = core ? core->GetAudioScene() : nullptr;
    if (auto* mirror = dynamic_cast<TriangleMesh*>(Find("AvatarInMirror")))
    {
        mirror->SetAvatarColor(r, g, b);
        if (audio)
            mirror->SetLevelSource(audio->GetCaptureAmplitudePtr());
        if (!mirror->GetPass(0))
            mirror->AddPass(new GeometryRenderer(), 0);
        if (RenderPass* pass = mirror->GetPass(0))
            pass->SetCamera(core ? core->GetCamera() : nullptr);
        // The own avatar's model, once it has one, in slot 1: the manager stays the core's.
        AvatarManager* avatars = core ? core->GetAvatarManager() : nullptr;
        if (avatars && avatars->HasUserAvatar(-1))
        {
            if (!mirror->GetPass(1))
                mirror->AddPass(avatars, 1);
            if (RenderPass* pass = mirror->GetPass(1))
                pass->SetCamera(core->GetCamera());
        }
    }
    SetLabel("AvatarName", ConfigManager::GetStringVariable("avatarName"));
    const std::string affiliation = ConfigManager::GetStringVariable("avatarAffiliation");
    if (!affiliation.empty())
        SetLabel("AvatarAffiliation", "<c#ffffff99>" + CleanLabel(affiliation, 200) + "</c>");
    if (GuiElement* colour = Find("AvatarColor"))
        colour->GetRenderProxy().SetColor(
            glm::vec4(float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f, 1.0f));

    AudioDeviceSelector* selector = audio ? audio->GetDeviceSelector() : nullptr;
    std::string name = ShortMicrophoneName(selector ? selector->GetCurrentInputDeviceName() : "");
    TextEngine& text = TextEngine::Instance();
    const int32_t style = text.GetFontStyle("Large");
    bool cut = false;
    while (!name.empty() && text.MeasureText(name, style).x > kMicrophoneLabelWidth)
    {
        // One character, not one byte: a cut never leaves half a UTF-8 sequence.
        size_t end = name.size() - 1;
        while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
            --end;
        name.resize(end);
        cut = true;
    }
    if (cut)
        name += "...";
    SetLabel("MicrophoneName", "<c#186484ff>" + name + "</c>");
}
