#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "projectfileio/DBAccessor.h"
#include "projectfileio/Project.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "qeframework/qefilesystem/file/QeSerialisation.h"

#include <cstring>
#include <memory>

namespace
{
// Options that belong to the session (region of interest, cut planes), not to the look.
bool IsSessionOption(const std::string& name)
{
    return name == "ROI" || name == "CUT_PLANE";
}

std::string Suffix(int preset)
{
    return preset <= 0 ? std::string() : std::to_string(preset);
}

std::vector<std::string> SplitAt(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i)
    {
        if (i == text.size() || text[i] == separator)
        {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// The stored bytes of a point list, decoded; a damaged list throws the serialisation's
// "IO Error" to the caller (keys already applied stay applied).
template <typename List> List ReadPointList(const ProjectIO::DBAccessor& db, const std::string& key)
{
    List list;
    std::string bytes;
    if (!db.GetRaw(key, bytes))
        return list;
    Qe::FileHandle file(std::make_unique<MemoryFileNoCopy>(bytes.data(), bytes.size()), {});
    QeSerialisation::Read(file, list);
    return list;
}

template <typename List>
void WritePointList(ProjectIO::DBAccessor& db, const std::string& key, const List& list)
{
    db.PutRaw(key, ProjectIO::DBAccessor::Encode(list));
}

template <typename Slider, int N>
void SetSliders(std::vector<Slider>& sliders, const std::string& uniform,
                const std::vector<std::string>& parts)
{
    for (Slider& slider : sliders)
    {
        if (slider.uniform != uniform)
            continue;
        if constexpr (N == 1)
            slider.value = std::stof(parts[0]);
        else
            for (int i = 0; i < N; ++i)
                slider.value[i] = std::stof(parts[size_t(i)]);
    }
}
} // namespace

void RenderSchemes::SaveShaderSettings(ProjectIO::Project& project, int preset)
{
    ProjectIO::DBAccessor db = project.GetDBAccessor();
    const std::string s = Suffix(preset);
    const std::string prefix = db.GetExperiment() + "::";
    const Render* current = GetCurrentRender();
    db.SetValue<std::string>(prefix + "activeRenderer" + s, current ? current->GetName() : "");
    db.SetValue<std::string>(prefix + "paletteHash" + s, m_currentPaletteID);
    WritePointList(db, prefix + "transferFunctionColors" + s, m_transferFunction.GetColors());
    WritePointList(db, prefix + "transferFunctionOpacity" + s, m_transferFunction.GetOpacities());
    for (const Render& render : m_renders)
    {
        const std::string renderPrefix = prefix + "renders" + s + "::" + render.GetName() + "::";
        std::string enabled;
        if (render.m_activeVariant >= 0 && render.m_activeVariant < render.GetVariantCount())
        {
            for (const auto& [name, option] :
                 render.m_variants[size_t(render.m_activeVariant)].options)
            {
                if (!IsSessionOption(name))
                    enabled += name + " ";
            }
        }
        db.SetValue<std::string>(renderPrefix + "enabledOptions", enabled);
        for (const auto& [uniform, text] : render.ToMap())
            db.SetValue<std::string>(renderPrefix + uniform, text);
    }
}

void RenderSchemes::LoadShaderSettings(ProjectIO::Project& project, int preset)
{
    ProjectIO::DBAccessor db = project.GetDBAccessor();
    const std::string s = Suffix(preset);
    const std::string prefix = db.GetExperiment() + "::";

    // The palette number of older projects.
    std::string oldBytes;
    int32_t old = -3;
    if (db.GetRaw(prefix + "palette" + s, oldBytes) && oldBytes.size() >= 4)
        std::memcpy(&old, oldBytes.data(), 4); // little-endian, as stored
    if (old >= 0)
    {
        const auto found = m_oldPalettes.find(old);
        if (found != m_oldPalettes.end() && m_palettes.count(found->second))
        {
            m_currentPaletteID = found->second;
            ReadBackCurrentPalette();
        }
    }
    else if (old == -2)
    {
        m_currentPaletteID = k_transferFunctionPaletteID;
    }

    const std::string hash = db.GetValue<std::string>(prefix + "paletteHash" + s, "");
    if (hash == k_transferFunctionPaletteID)
    {
        m_currentPaletteID = hash;
    }
    else if (!hash.empty() && m_palettes.count(hash))
    {
        m_currentPaletteID = hash;
        ReadBackCurrentPalette();
    }

    const auto colors =
        ReadPointList<TransferFunctionColors>(db, prefix + "transferFunctionColors" + s);
    const auto opacities =
        ReadPointList<TransferFunctionOpacities>(db, prefix + "transferFunctionOpacity" + s);
    m_transferFunction = TransferFunction(colors, opacities);

    for (Render& render : m_renders)
    {
        const std::string renderPrefix = prefix + "renders" + s + "::" + render.GetName() + "::";
        for (const auto& [key, value] : db.GetDirectoryValues<std::string>(renderPrefix))
        {
            const std::string name = SplitAt(key, ':').back();
            const std::vector<std::string> parts = SplitAt(value, ' ');
            if (name == "enabledOptions")
            {
                for (const Render::Option& option :
                     std::vector<Render::Option>(render.GetOptions()))
                    render.EnableOption(option.name, false, false);
                for (const std::string& part : parts)
                {
                    if (!IsSessionOption(part))
                        render.EnableOption(part, true, false);
                }
                continue;
            }
            switch (parts.size())
            {
            case 1:
                SetSliders<Render::FloatSlider, 1>(render.m_floatSliders, name, parts);
                break;
            case 2:
                SetSliders<Render::Vec2Slider, 2>(render.m_vec2Sliders, name, parts);
                break;
            case 3:
                SetSliders<Render::Vec3Slider, 3>(render.m_vec3Sliders, name, parts);
                break;
            case 4:
                SetSliders<Render::Vec4Slider, 4>(render.m_vec4Sliders, name, parts);
                break;
            default:
                break;
            }
        }
    }

    const std::string active = db.GetValue<std::string>(prefix + "activeRenderer" + s, "");
    bool activated = false;
    for (int i = 0; i < GetRenderCount(); ++i)
    {
        if (m_renders[size_t(i)].GetName() == active)
        {
            ActivateRender(i, true);
            activated = true;
        }
    }
    if (!activated && GetRenderCount() > 0)
        ActivateRender(0, true);
}
