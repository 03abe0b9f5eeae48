#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "foundation/voxels/renderschemes/RenderSchemesServices.h"
#include "foundation/voxels/renderschemes/SchemeFile.h"
#include "logging/Print.h"
#include "multiplayer/MultiplayerClient.h"
#include "narration/NarrationPlayer.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qegl/OpenGL.h"

#include <algorithm>
#include <cmath>
#include <glm/common.hpp>
#include <glm/ext/vector_float1.hpp>
#include <json/json.h>

using Render = RenderSchemes::Render;

namespace
{
// The stored brightness that switches a channel off (exp(-19) shows nothing).
constexpr float kChannelOff = -19.0f;
// The stored RGBA threshold of a channel switched off.
constexpr float kThresholdOff = -4.0f;
// One step of 16-bit data: the smallest intensity that still shows.
constexpr float kSmallestIntensity = 1.5259022e-05f;
constexpr int kNarrationPlaying = 2;

float Native(float value, float min, float max, bool logScale, bool unit)
{
    if (!logScale)
        return value;
    if (!unit)
        return std::exp(value);
    return std::min((std::exp(value) - std::exp(min)) / (std::exp(max) - std::exp(min)),
                    std::exp(max));
}

// The stored form of one native component, or false when it lies outside the slider's
// range or is no number.
bool StoredOf(float native, float min, float max, bool log, bool unit, float& stored)
{
    float x = native;
    float lo = min;
    float hi = max;
    if (log)
    {
        lo = std::exp(min);
        hi = std::exp(max);
        if (unit)
            x = lo + x * (hi - lo);
    }
    if (!(x >= lo && x <= hi))
        return false;
    stored = log ? std::log(x) : x;
    return true;
}

// Stores every component or, when one is refused, none.
template <typename V>
bool StoreNative(V& value, const V& native, const V& min, const V& max, bool log, bool unit)
{
    V stored = native;
    for (int i = 0; i < V::length(); ++i)
        if (!StoredOf(native[i], min[i], max[i], log, unit, stored[i]))
            return false;
    value = stored;
    return true;
}

template <typename V> V NativeOf(const V& value, const V& min, const V& max, bool log, bool unit)
{
    V out;
    for (int i = 0; i < V::length(); ++i)
        out[i] = Native(value[i], min[i], max[i], log, unit);
    return out;
}

template <typename Slider> Slider* FindByName(std::vector<Slider>& list, const std::string& name)
{
    for (Slider& slider : list)
    {
        if (slider.name == name)
            return &slider;
    }
    return nullptr;
}

std::shared_ptr<Qe::Shader> LoadProgramFromFiles(const std::string& name,
                                                 const std::string& vertexPath,
                                                 const std::string& fragmentPath)
{
    auto shader = std::make_shared<Qe::Shader>();
    const Qe::FileHandle vertex =
        Qe::FileSystem::OpenFile(vertexPath, Qe::IFile::FILE_READ, Qe::Location::Resources);
    const Qe::FileHandle fragment =
        Qe::FileSystem::OpenFile(fragmentPath, Qe::IFile::FILE_READ, Qe::Location::Resources);
    shader->LoadFromFiles("", name, vertex, fragment, Qe::FileHandle());
    return shader;
}

// Stored values as text, one blank between the numbers ("%g": at most six significant
// digits).
template <typename V> std::string VectorText(const V& value, const char* format)
{
    std::string text;
    for (int i = 0; i < V::length(); ++i)
    {
        char part[48];
        std::snprintf(part, sizeof(part), format, double(value[i]));
        text += (i ? " " : "") + std::string(part);
    }
    return text;
}

std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size())
    {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        const size_t start = i;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        if (i > start)
        {
            words.push_back(text.substr(start, i - start));
            if (words.size() > 4)
                break; // no slider takes more: the member is ignored
        }
    }
    return words;
}
} // namespace

float Render::FloatSlider::GetNativeValue() const
{
    return Native(value, min, max, logScale, unit);
}
glm::vec2 Render::Vec2Slider::GetNativeValue() const
{
    return NativeOf(value, min, max, logScale, unit);
}
glm::vec3 Render::Vec3Slider::GetNativeValue() const
{
    return NativeOf(value, min, max, logScale, unit);
}
glm::vec4 Render::Vec4Slider::GetNativeValue() const
{
    return NativeOf(value, min, max, logScale, unit);
}

bool Render::FloatSlider::SetNativeValue(float native)
{
    float stored = value;
    if (!StoredOf(native, min, max, logScale, unit, stored))
        return false;
    value = stored;
    return true;
}
bool Render::Vec2Slider::SetNativeValue(const glm::vec2& native)
{
    return StoreNative(value, native, min, max, logScale, unit);
}
bool Render::Vec3Slider::SetNativeValue(const glm::vec3& native)
{
    return StoreNative(value, native, min, max, logScale, unit);
}
bool Render::Vec4Slider::SetNativeValue(const glm::vec4& native)
{
    return StoreNative(value, native, min, max, logScale, unit);
}

Render::Render() = default;

Render::Render(const std::string& name, const std::string& fshader, const std::string& vshader,
               const std::string& defaultDefines)
    : m_name(name), m_defaultDefines(defaultDefines), m_fragmentShader(fshader),
      m_vertexShader(vshader), m_savedThresholdLow(kThresholdOff)
{
}

Render::FloatSlider* Render::FindFloatSlider(const std::string& name)
{
    return FindByName(m_floatSliders, name);
}
Render::Vec2Slider* Render::FindVec2Slider(const std::string& name)
{
    return FindByName(m_vec2Sliders, name);
}
Render::Vec3Slider* Render::FindVec3Slider(const std::string& name)
{
    return FindByName(m_vec3Sliders, name);
}
Render::Vec4Slider* Render::FindVec4Slider(const std::string& name)
{
    return FindByName(m_vec4Sliders, name);
}

Qe::Shader* Render::GetShader()
{
    if (m_activeVariant < 0 || m_activeVariant >= GetVariantCount())
        return nullptr;
    return m_variants[size_t(m_activeVariant)].shader.get();
}

void Render::Apply()
{
    Qe::Shader* shader = GetShader();
    if (!shader)
        return;
    shader->Use();
    auto& gl = OpenGL::Get();
    for (const FloatSlider& s : m_floatSliders)
    {
        const UniformInfo u = shader->GetUniform(s.uniform);
        const float native = s.GetNativeValue();
        if (u.location != -1)
            gl.Uniform1fv(u.location, 1, &native);
    }
    for (const Vec2Slider& s : m_vec2Sliders)
    {
        const UniformInfo u = shader->GetUniform(s.uniform);
        const glm::vec2 native = s.GetNativeValue();
        if (u.location != -1)
            gl.Uniform2fv(u.location, 1, &native[0]);
    }
    for (const Vec3Slider& s : m_vec3Sliders)
    {
        const UniformInfo u = shader->GetUniform(s.uniform);
        const glm::vec3 native = s.GetNativeValue();
        if (u.location != -1)
            gl.Uniform3fv(u.location, 1, &native[0]);
    }
    for (const Vec4Slider& s : m_vec4Sliders)
    {
        const UniformInfo u = shader->GetUniform(s.uniform);
        const glm::vec4 native = s.GetNativeValue();
        if (u.location != -1)
            gl.Uniform4fv(u.location, 1, &native[0]);
    }
}

void Render::ResetParametersStatus()
{
    for (auto& s : m_floatSliders)
        s.isActive = false;
    for (auto& s : m_vec2Sliders)
        s.isActive = false;
    for (auto& s : m_vec3Sliders)
        s.isActive = false;
    for (auto& s : m_vec4Sliders)
        s.isActive = false;
}

void Render::SetParametersStatusIfName(const char* uniform, Qe::Shader::QE_TYPE type)
{
    const auto mark = [uniform](auto& list)
    {
        for (auto& s : list)
        {
            if (s.uniform == uniform)
                s.isActive = true;
        }
    };
    switch (type)
    {
    case Qe::Shader::QE_FLOAT:
        mark(m_floatSliders);
        break;
    case Qe::Shader::QE_FLOAT_VEC2:
        mark(m_vec2Sliders);
        break;
    case Qe::Shader::QE_FLOAT_VEC3:
        mark(m_vec3Sliders);
        break;
    case Qe::Shader::QE_FLOAT_VEC4:
        mark(m_vec4Sliders);
        break;
    default:
        break;
    }
}

void Render::ActivateVariant()
{
    ResetParametersStatus();
    Qe::Shader* shader = GetShader();
    if (!shader)
        return;
    shader->BeginUniformIteration();
    std::string name;
    while (const UniformInfo* info = shader->NextUniform(name))
    {
        if (info->location != -1)
            SetParametersStatusIfName(name.c_str(), static_cast<Qe::Shader::QE_TYPE>(info->type));
    }
}

bool Render::IsOptionEnabled(const std::string& name) const
{
    if (m_activeVariant < 0 || m_activeVariant >= GetVariantCount())
        return false;
    return m_variants[size_t(m_activeVariant)].options.count(name) != 0;
}

int Render::FindVariant(const std::map<std::string, Option>& enabled) const
{
    for (size_t i = 0; i < m_variants.size(); ++i)
    {
        const auto& options = m_variants[i].options;
        if (options.size() == enabled.size() &&
            std::equal(options.begin(), options.end(), enabled.begin(),
                       [](const auto& a, const auto& b) { return a.first == b.first; }))
            return int(i);
    }
    return -1;
}

void Render::EnableOption(const std::string& name, bool enable, bool applyRules)
{
    // A render without variants has no options to switch.
    if (m_activeVariant < 0 || m_activeVariant >= GetVariantCount())
        return;
    std::map<std::string, Option> wanted = m_variants[size_t(m_activeVariant)].options;
    if (wanted.count(name))
    {
        if (enable)
            return;
        wanted.erase(name);
    }
    else
    {
        if (!enable)
            return;
        wanted.emplace(name, Option());
    }
    const int found = FindVariant(wanted);
    if (found >= 0)
        m_activeVariant = found;
    if (found >= 0 || !applyRules)
    {
        ActivateVariant();
        return;
    }
    const auto rule = m_rules.find(name);
    if (rule == m_rules.end())
    {
        ActivateVariant();
        return;
    }
    const std::vector<std::string> deactivated = rule->second.deactivated;
    for (const std::string& d : deactivated)
    {
        const bool isOption = std::any_of(m_options.begin(), m_options.end(),
                                          [&](const Option& o) { return o.name == d; });
        if (isOption && wanted.count(d))
            EnableOption(d, false, true);
    }
    EnableOption(name, true, false);
}

void Render::SetActiveVariant(int index)
{
    if (index < 0 || index >= GetVariantCount())
    {
        VE_LOG_WARNING(
            "Attempt to set active variant to %d ignored; only %d variants exist for current "
            "shader.",
            index, GetVariantCount());
        return;
    }
    m_activeVariant = index;
    ActivateVariant();
}

void Render::BuildVariants(const std::vector<Option>& extraOptions, const ProgramLoader& loader)
{
    m_variants.clear();
    Print(LogLevel::Info, "Compiling %s %s", m_vertexShader.c_str(), m_fragmentShader.c_str());
    std::vector<Option> all = m_options;
    all.insert(all.end(), extraOptions.begin(), extraOptions.end());
    for (const SchemeFile::Combination& c :
         SchemeFile::AcceptedCombinations(all, m_rules, m_defaultDefines))
    {
        Print(LogLevel::Info, "Variant %s", c.suffix.c_str());
        Variant variant;
        for (const Option& o : c.enabled)
            variant.options.emplace(o.name, o);
        variant.shader = loader(m_name, SchemeFile::VertexShaderPath(m_vertexShader),
                                SchemeFile::FragmentShaderPath(m_fragmentShader, c.suffix));
        m_variants.push_back(std::move(variant));
    }
}

void Render::Reload(const std::vector<Option>& extraOptions)
{
    BuildVariants(extraOptions, LoadProgramFromFiles);
}

void Render::SetOptionsAndRules(const std::vector<Option>& options,
                                const std::map<std::string, Rule>& rules)
{
    m_options = options;
    m_rules = rules;
}

// The stored brightness of one channel and its saved slot.
struct Render::ChannelBrightness
{
    float* value = nullptr;
    float* saved = nullptr;
};

Render::ChannelBrightness Render::BrightnessOfChannel(int channel)
{
    ChannelBrightness b;
    if (channel < 0 || channel > 3)
        return b;
    if (channel == 3)
    {
        if (FloatSlider* s = FindFloatSlider("Brightness  Ch. 4"))
            b = {&s->value, &m_savedBrightness[3]};
    }
    else if (channel == 0 && !IsOptionEnabled("COLORRGB"))
    {
        if (FloatSlider* s = FindFloatSlider("Brightness"))
            b = {&s->value, &m_savedBrightness[0]};
    }
    else if (Vec3Slider* s = FindVec3Slider("Brightness"))
    {
        b = {&s->value[channel], &m_savedBrightness[channel]};
    }
    return b;
}

bool Render::IsChannelEnabled(int channel)
{
    const ChannelBrightness b = BrightnessOfChannel(channel);
    return !b.value || *b.value != kChannelOff;
}

void Render::SaveSliderValue(int channel)
{
    const ChannelBrightness b = BrightnessOfChannel(channel);
    if (!b.value)
        return;
    *b.saved = *b.value;
    for (const Vec4Slider& s : m_vec4Sliders)
    {
        if (s.name == "RGBA Threshold High")
            m_savedThresholdHigh[channel] = s.value[channel];
        if (s.name == "RGBA Threshold Low")
            m_savedThresholdLow[channel] = s.value[channel];
    }
}

void Render::ToggleIntensityByChannel(int channel, bool on, RenderSchemesServices* core)
{
    const ChannelBrightness b = BrightnessOfChannel(channel);
    if (b.value)
        *b.value = on ? *b.saved : kChannelOff;
    if (!core)
        return;
    RenderSchemesProject* project = core->GetCurrentProject();
    const NarrationPlayer* narration = core->GetNarrationPlayer();
    MultiplayerClient* client = core->GetMultiplayerClient();
    if (client && (!narration || narration->GetState() != kNarrationPlaying))
    {
        Json::StreamWriterBuilder writer;
        const std::string text = Json::writeString(writer, Serialize());
        if (project && project->GetIsAttached())
            client->UpdateAttachedShaderUniforms(text);
        else
            client->UpdateShaderUniforms(text);
    }
    if (project)
    {
        project->CreateHistogram();
        project->CalculateColoc();
    }
}

void Render::ToggleThresholdByChannel(int channel, bool on)
{
    if (channel < 0 || channel > 3)
        return;
    for (Vec4Slider& s : m_vec4Sliders)
    {
        if (s.name == "RGBA Threshold High")
            s.value[channel] = on ? m_savedThresholdHigh[channel] : kThresholdOff;
        if (s.name == "RGBA Threshold Low")
            s.value[channel] = on ? m_savedThresholdLow[channel] : kThresholdOff;
    }
}

glm::vec2 Render::GetNativeThreshold(int channel, bool rgba)
{
    // A render without one of these sliders behaves as if it held the neutral value.
    channel = std::clamp(channel, 0, 3);
    const FloatSlider* contrast = FindFloatSlider("Contrast");
    const Vec4Slider* channelContrast = FindVec4Slider("Contrast");
    const Vec2Slider* thresholdSlider = FindVec2Slider("Threshold");
    const FloatSlider* brightness = FindFloatSlider("Brightness");
    const Vec2Slider* windowSlider = FindVec2Slider("Window");
    const float c = (contrast ? contrast->GetNativeValue() : 1.0f) *
                    (channelContrast ? channelContrast->GetNativeValue()[channel] : 1.0f);
    glm::vec2 t = thresholdSlider ? thresholdSlider->GetNativeValue() : glm::vec2(0.0f, 1.0f);
    float b = brightness ? brightness->GetNativeValue() : 1.0f;
    glm::vec2 w = windowSlider ? windowSlider->GetNativeValue() : glm::vec2(0.0f, 1.0f);
    if (rgba)
    {
        const auto limit = [channel, this](const char* name, float fallback)
        {
            const Vec4Slider* s = FindVec4Slider(name);
            return s ? s->GetNativeValue()[channel] : fallback;
        };
        t.y = std::min(t.y, limit("RGBA Threshold High", t.y));
        t.x = std::min(std::max(t.x, limit("RGBA Threshold Low", t.x)), t.y);
        w.y = std::min(w.y, limit("RGBA Window High", w.y));
        w.x = std::min(std::max(w.x, limit("RGBA Window Low", w.x)), w.y);
        if (channel == 3)
        {
            const FloatSlider* ch4 = FindFloatSlider("Brightness  Ch. 4");
            b *= ch4 ? ch4->GetNativeValue() : 1.0f;
        }
        else
        {
            const Vec3Slider* rgb = FindVec3Slider("Brightness");
            b *= rgb ? rgb->GetNativeValue()[channel] : 1.0f;
        }
    }
    const float lower = std::max(w.x + (w.y - w.x) * std::pow(kSmallestIntensity / b, 1.0f / c),
                                 std::max(t.x, w.x));
    return {lower, t.y};
}

std::pair<glm::vec4, glm::vec4> Render::GetNativeThresholds(int channelCount)
{
    glm::vec4 low(0.0f), high(0.0f);
    if (channelCount <= 1)
    {
        const glm::vec2 t = GetNativeThreshold(0, false);
        low = glm::vec4(t.x);
        high = glm::vec4(t.y);
    }
    else
    {
        for (int c = 0; c < 4; ++c)
        {
            if (c >= channelCount)
                continue;
            const glm::vec2 t = GetNativeThreshold(c, true);
            low[c] = t.x;
            high[c] = t.y;
        }
    }
    return {glm::clamp(low, 0.0f, 1.0f), glm::clamp(high, 0.0f, 1.0f)};
}

void Render::SetSliderValue(int index, float value)
{
    if (index >= 0 && index < 4)
        m_savedBrightness[index] = value;
}

Json::Value Render::Serialize() const
{
    Json::Value document(Json::objectValue);
    for (const auto& [uniform, text] : SliderTexts("%g"))
        document[uniform] = text;
    return document;
}

void Render::Deserialize(Json::Value document)
{
    if (!document.isObject())
    {
        if (!document.isNull())
            Print(LogLevel::Warning, "RenderSchemes: the sliders of render \"%s\" are no object",
                  m_name.c_str());
        return;
    }
    for (const std::string& uniform : document.getMemberNames())
    {
        const Json::Value& value = document[uniform];
        if (value.isArray() || value.isObject())
        {
            Print(LogLevel::Warning, "RenderSchemes: slider \"%s\" of render \"%s\" is no text",
                  uniform.c_str(), m_name.c_str());
            continue;
        }
        const std::string text = value.asString();
        const std::vector<std::string> words = Words(text);
        const auto set = [&](auto& list)
        {
            for (auto& s : list)
            {
                if (s.uniform != uniform)
                    continue;
                for (size_t i = 0; i < words.size(); ++i)
                    s.value[int(i)] = float(std::atof(words[i].c_str()));
            }
        };
        switch (words.size())
        {
        case 1:
            for (FloatSlider& s : m_floatSliders)
            {
                if (s.uniform == uniform)
                    s.value = float(std::atof(text.c_str()));
            }
            break;
        case 2:
            set(m_vec2Sliders);
            break;
        case 3:
            set(m_vec3Sliders);
            break;
        case 4:
            set(m_vec4Sliders);
            break;
        default:
            break;
        }
    }
}

std::map<std::string, std::string> Render::ToMap() const
{
    return SliderTexts("%.5f");
}

std::map<std::string, std::string> Render::SliderTexts(const char* format) const
{
    // Float sliders first, then vec2, vec3, vec4: a later slider of a uniform wins.
    std::map<std::string, std::string> texts;
    for (const FloatSlider& s : m_floatSliders)
        texts[s.uniform] = VectorText(glm::vec1(s.value), format);
    for (const Vec2Slider& s : m_vec2Sliders)
        texts[s.uniform] = VectorText(s.value, format);
    for (const Vec3Slider& s : m_vec3Sliders)
        texts[s.uniform] = VectorText(s.value, format);
    for (const Vec4Slider& s : m_vec4Sliders)
        texts[s.uniform] = VectorText(s.value, format);
    return texts;
}
