#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "jsontext/JsonText.h"
#include "logging/Print.h"

#include <cerrno>
#include <cstdlib>
#include <json/json.h>
#include <memory>
#include <set>

namespace
{
// More names than any render has options: such a list is damaged or hostile.
constexpr Json::ArrayIndex kMaxEnabledOptions = 64;
// Shorter palette texts are old palette numbers; ids are 64 hex digits.
constexpr size_t kPaletteIdMinLength = 32;

bool ParseInteger(const std::string& text, int& value)
{
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX)
        return false;
    value = int(parsed);
    return true;
}

bool ReadOptionSet(const Json::Value& list, const std::string& render, std::set<std::string>& out)
{
    if (!list.isArray())
    {
        Print(LogLevel::Warning, "RenderSchemes: \"EnabledOptions\" of render \"%s\" is no list",
              render.c_str());
        return false;
    }
    if (list.size() > kMaxEnabledOptions)
    {
        Print(LogLevel::Warning,
              "RenderSchemes: \"EnabledOptions\" of render \"%s\" has %u entries; ignored",
              render.c_str(), list.size());
        return false;
    }
    for (const Json::Value& name : list)
    {
        if (!name.isString())
        {
            Print(LogLevel::Warning,
                  "RenderSchemes: \"EnabledOptions\" of render \"%s\" holds a non-text entry",
                  render.c_str());
            return false;
        }
        out.insert(name.asString());
    }
    return true;
}
} // namespace

Json::Value RenderSchemes::Serialize() const
{
    Json::Value document(Json::objectValue);
    const bool hasCurrent = m_currentRenderID >= 0 && m_currentRenderID < GetRenderCount();
    document["ActiveRenderer"] = hasCurrent ? m_renders[size_t(m_currentRenderID)].GetName() : "";
    Json::Value renders(Json::objectValue);
    for (const Render& render : m_renders)
    {
        Json::Value entry(Json::objectValue);
        Json::Value options(Json::arrayValue);
        if (render.m_activeVariant >= 0 && render.m_activeVariant < render.GetVariantCount())
        {
            // The variant's map is ordered by name.
            for (const auto& [name, option] :
                 render.m_variants[size_t(render.m_activeVariant)].options)
                options.append(name);
        }
        entry["EnabledOptions"] = options;
        entry["Sliders"] = render.Serialize();
        renders[render.GetName()] = entry;
    }
    document["Renders"] = renders;
    document["Palette"] = m_currentPaletteID;
    return document;
}

void RenderSchemes::Deserialize(Json::Value document)
{
    if (document.isString())
    {
        const std::string text = document.asString();
        Json::Value parsed;
        std::string errors;
        if (!JsonText::Parse(text, parsed, errors))
        {
            Print(LogLevel::Warning, "RenderSchemes: the render settings are no JSON: %s",
                  errors.c_str());
            return;
        }
        document = parsed;
    }
    if (!document.isObject())
    {
        Print(LogLevel::Warning, "RenderSchemes: the render settings are no JSON object");
        return;
    }
    for (const std::string& key : document.getMemberNames())
    {
        if (key != "ActiveRenderer" && key != "Renders" && key != "Palette")
            Print(LogLevel::Warning, "RenderSchemes: unknown key \"%s\" ignored", key.c_str());
    }

    const Json::Value& palette = document["Palette"];
    if (!palette.isNull())
    {
        std::string id;
        int number = -1;
        bool byNumber = false;
        if (palette.isString())
        {
            id = palette.asString();
            byNumber =
                !id.empty() && id != k_transferFunctionPaletteID && id.size() < kPaletteIdMinLength;
            if (byNumber && !ParseInteger(id, number))
            {
                Print(LogLevel::Warning,
                      "RenderSchemes: palette \"%s\" is neither an id nor a "
                      "number; ignored",
                      id.c_str());
                id.clear();
                byNumber = false;
            }
        }
        else if (palette.isInt())
        {
            number = palette.asInt();
            byNumber = true;
        }
        else
        {
            Print(LogLevel::Warning, "RenderSchemes: \"Palette\" is neither text nor a number");
        }
        if (byNumber)
        {
            const auto old = m_oldPalettes.find(number);
            id = old == m_oldPalettes.end() ? std::string() : old->second;
            if (id.empty())
                Print(LogLevel::Warning, "RenderSchemes: there is no palette number %d", number);
        }
        if (palette.isString() && palette.asString().empty())
        {
            m_currentPaletteID.clear();
        }
        else if (id == k_transferFunctionPaletteID)
        {
            m_currentPaletteID = id;
            m_transferFunction.Apply();
        }
        else if (!id.empty() && !m_palettes.count(id))
        {
            Print(LogLevel::Warning, "RenderSchemes: unknown palette \"%s\" ignored", id.c_str());
        }
        else if (!id.empty())
        {
            m_currentPaletteID = id;
            ReadBackCurrentPalette();
        }
    }

    const Json::Value& renders = document["Renders"];
    if (!renders.isNull() && !renders.isObject())
        Print(LogLevel::Warning, "RenderSchemes: \"Renders\" is no object");
    else if (renders.isObject())
    {
        for (const std::string& name : renders.getMemberNames())
        {
            const Json::Value& entry = renders[name];
            if (!entry.isObject())
            {
                Print(LogLevel::Warning, "RenderSchemes: render \"%s\" is no object", name.c_str());
                continue;
            }
            bool known = false;
            for (Render& render : m_renders)
            {
                if (render.GetName() != name)
                    continue;
                known = true;
                render.Deserialize(entry["Sliders"]);
                std::set<std::string> enabled;
                if (entry.isMember("EnabledOptions") &&
                    ReadOptionSet(entry["EnabledOptions"], name, enabled))
                {
                    bool found = false;
                    for (size_t v = render.m_variants.size(); v-- > 0 && !found;)
                    {
                        const auto& options = render.m_variants[v].options;
                        found = options.size() == enabled.size() &&
                                std::equal(options.begin(), options.end(), enabled.begin(),
                                           [](const auto& a, const std::string& b)
                                           { return a.first == b; });
                        if (found)
                            render.m_activeVariant = int(v);
                    }
                    if (!found && !render.m_variants.empty())
                        Print(LogLevel::Warning,
                              "RenderSchemes: render \"%s\" has no variant of the enabled "
                              "options given; its options stay",
                              name.c_str());
                }
            }
            if (!known)
                Print(LogLevel::Warning, "RenderSchemes: unknown render \"%s\" ignored",
                      name.c_str());
        }
    }

    const Json::Value& active = document["ActiveRenderer"];
    int index = 0;
    if (active.isString())
    {
        for (int i = 0; i < GetRenderCount(); ++i)
        {
            if (m_renders[size_t(i)].GetName() == active.asString())
            {
                index = i;
                break;
            }
        }
    }
    else if (!active.isNull())
    {
        Print(LogLevel::Warning, "RenderSchemes: \"ActiveRenderer\" is no text");
    }
    ActivateRender(index, false);
}

namespace
{
std::string CompactJson(const Json::Value& value)
{
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, value);
}

Json::Value JsonFromHost(const std::string& text)
{
    Json::Value value;
    std::string errors;
    if (!JsonText::Parse(text, value, errors))
        return Json::Value(text);
    return value;
}
} // namespace

std::string RenderSchemes::Render::SerializeText() const
{
    return CompactJson(Serialize());
}

void RenderSchemes::Render::DeserializeText(const std::string& text)
{
    Deserialize(JsonFromHost(text));
}

std::string RenderSchemes::SerializeText() const
{
    return CompactJson(Serialize());
}

void RenderSchemes::DeserializeText(const std::string& text)
{
    Deserialize(JsonFromHost(text));
}
