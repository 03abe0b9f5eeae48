#include "foundation/voxels/renderschemes/SchemeFile.h"

#include "logging/Print.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <pugixml.hpp>
#include <set>
#include <sstream>

namespace SchemeFile
{
namespace
{
using Render = RenderSchemes::Render;
using Option = Render::Option;
using Rule = Render::Rule;

// Variants double with every option: more than this many options per render would make
// start-up compile thousands of programs.
constexpr size_t kMaxOptionsPerRender = 12;

// Names that become parts of resource paths must stay inside "shaders/DVR/".
bool IsSafePathPart(const std::string& text)
{
    return text.find('/') == std::string::npos && text.find('\\') == std::string::npos &&
           text.find("..") == std::string::npos;
}

// The words of an attribute as numbers: word i is component i. One word stands for every
// component; fewer words than components are reported and the last word repeats.
template <int N>
void ReadNumbers(const char* text, float (&out)[N], const std::string& where, const char* attribute)
{
    std::istringstream words(text);
    std::vector<std::string> parts;
    std::string word;
    while (words >> word)
        parts.push_back(word);
    if (parts.empty())
    {
        for (float& value : out)
            value = 0.0f;
        return;
    }
    if (parts.size() != 1 && parts.size() < size_t(N))
        Print(LogLevel::Warning, "RenderSchemes: %s: \"%s\" has %d of %d numbers", where.c_str(),
              attribute, int(parts.size()), N);
    for (int i = 0; i < N; ++i)
    {
        const std::string& part = parts[std::min(size_t(i), parts.size() - 1)];
        char* end = nullptr;
        errno = 0;
        const double value = std::strtod(part.c_str(), &end);
        if (end == part.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(value))
            Print(LogLevel::Warning, "RenderSchemes: %s: \"%s\" holds \"%s\", not a number",
                  where.c_str(), attribute, part.c_str());
        out[i] = float(std::atof(part.c_str()));
    }
}

// Fills one slider of N components from a "parameter" element.
template <typename Slider, int N>
Slider MakeSlider(const pugi::xml_node& node, const std::string& where)
{
    Slider slider;
    slider.name = node.attribute("name").as_string();
    slider.uniform = node.attribute("uniform").as_string();
    slider.logScale = node.attribute("logScale").as_bool();
    slider.isDouble = node.attribute("double").as_bool();
    slider.unit = node.attribute("unit").as_bool();
    slider.multiChannel = node.attribute("multiChannel").as_bool();
    float min[N], max[N], value[N];
    ReadNumbers<N>(node.attribute("min").as_string(), min, where, "min");
    ReadNumbers<N>(node.attribute("max").as_string(), max, where, "max");
    ReadNumbers<N>(node.attribute("default").as_string(), value, where, "default");
    bool clamped = false;
    for (int i = 0; i < N; ++i)
    {
        if (slider.logScale)
            value[i] = slider.unit ? std::log(value[i] + std::exp(min[i])) : std::log(value[i]);
        if (min[i] <= max[i] && !(value[i] >= min[i] && value[i] <= max[i]))
        {
            value[i] = std::isnan(value[i]) ? min[i] : std::clamp(value[i], min[i], max[i]);
            clamped = true;
        }
        if constexpr (N == 1)
        {
            slider.min = min[0];
            slider.max = max[0];
            slider.value = value[0];
        }
        else
        {
            slider.min[i] = min[i];
            slider.max[i] = max[i];
            slider.value[i] = value[i];
        }
    }
    if (clamped)
        Print(LogLevel::Warning, "RenderSchemes: %s: the default lies outside min .. max; clamped",
              where.c_str());
    return slider;
}

template <typename Slider>
void AddSlider(std::vector<Slider>& list, Slider slider, const std::string& where)
{
    for (const Slider& other : list)
    {
        if (other.name == slider.name)
        {
            Print(LogLevel::Warning, "RenderSchemes: %s: a slider of that name and type exists",
                  where.c_str());
            return;
        }
    }
    list.push_back(std::move(slider));
}

bool ReadOption(const pugi::xml_node& node, Option& option, const std::string& where)
{
    option.name = node.attribute("name").as_string();
    option.icon = node.attribute("icon").as_string();
    option.text = node.attribute("text").as_string();
    option.defines = node.attribute("defines").as_string();
    option.hideif = node.attribute("hideif").as_string();
    option.addDivider = node.attribute("addDivider").as_string();
    if (option.name.empty() || option.defines.empty() || !IsSafePathPart(option.defines))
    {
        Print(LogLevel::Warning,
              "RenderSchemes: %s: option \"%s\" needs a name and defines fit for a file name",
              where.c_str(), option.name.c_str());
        return false;
    }
    return true;
}

bool HasOptionNamed(const std::vector<Option>& options, const std::string& name)
{
    return std::any_of(options.begin(), options.end(),
                       [&](const Option& o) { return o.name == name; });
}

// Rule names that no option of the render or the globals carries are reported and left out.
std::vector<std::string> KnownNames(const pugi::xml_node& rule, const char* child,
                                    const std::vector<Option>& own,
                                    const std::vector<Option>& globals, const std::string& where)
{
    std::vector<std::string> names;
    for (pugi::xml_node n = rule.child(child); n; n = n.next_sibling(child))
    {
        const std::string name = n.attribute("name").as_string();
        if (!HasOptionNamed(own, name) && !HasOptionNamed(globals, name))
        {
            Print(LogLevel::Warning, "RenderSchemes: %s: rule names unknown option \"%s\"",
                  where.c_str(), name.c_str());
            continue;
        }
        names.push_back(name);
    }
    return names;
}

Render ReadRender(const pugi::xml_node& node, const std::vector<Option>& globals)
{
    const std::string name = node.attribute("name").as_string();
    Render render(name, node.attribute("fshader").as_string(),
                  node.attribute("vshader").as_string(),
                  node.child("defaultDefines").attribute("list").as_string());
    const std::string where = "render \"" + name + "\"";

    for (pugi::xml_node p = node.child("parameter"); p; p = p.next_sibling("parameter"))
    {
        const std::string type = p.attribute("type").as_string();
        const std::string at = where + " slider \"" + p.attribute("name").as_string() + "\"";
        if (type == "float")
            AddSlider(*render.GetFloatVect(), MakeSlider<Render::FloatSlider, 1>(p, at), at);
        else if (type == "vec2")
            AddSlider(*render.GetVect2(), MakeSlider<Render::Vec2Slider, 2>(p, at), at);
        else if (type == "vec3")
            AddSlider(*render.GetVect3(), MakeSlider<Render::Vec3Slider, 3>(p, at), at);
        else if (type == "vec4")
            AddSlider(*render.GetVect4(), MakeSlider<Render::Vec4Slider, 4>(p, at), at);
    }

    std::vector<Option> options;
    for (pugi::xml_node o = node.child("option"); o; o = o.next_sibling("option"))
    {
        Option option;
        if (!ReadOption(o, option, where))
            continue;
        if (HasOptionNamed(options, option.name) || HasOptionNamed(globals, option.name))
        {
            Print(LogLevel::Warning, "RenderSchemes: %s: duplicate option \"%s\"", where.c_str(),
                  option.name.c_str());
            continue;
        }
        if (options.size() + globals.size() >= kMaxOptionsPerRender)
        {
            Print(LogLevel::Warning,
                  "RenderSchemes: %s: option \"%s\" is one too many (at most %d)", where.c_str(),
                  option.name.c_str(), int(kMaxOptionsPerRender));
            continue;
        }
        options.push_back(option);
    }

    std::map<std::string, Rule> rules;
    for (pugi::xml_node r = node.child("option_rule"); r; r = r.next_sibling("option_rule"))
    {
        Rule rule;
        rule.condition = r.attribute("condition").as_string();
        const auto names = [&](const Option& o)
        { return o.name == rule.condition || o.defines == rule.condition; };
        if (std::none_of(options.begin(), options.end(), names) &&
            std::none_of(globals.begin(), globals.end(), names))
        {
            Print(LogLevel::Warning, "RenderSchemes: %s: rule condition \"%s\" names no option",
                  where.c_str(), rule.condition.c_str());
            continue;
        }
        rule.activated = KnownNames(r, "active", options, globals, where);
        rule.deactivated = KnownNames(r, "inactive", options, globals, where);
        rules[rule.condition] = rule;
    }
    render.SetOptionsAndRules(options, rules);
    return render;
}
} // namespace

Ve::Result<Document> Parse(const std::string& text)
{
    pugi::xml_document xml;
    xml.load_buffer(text.data(), text.size());
    const pugi::xml_node root = xml.first_child();
    if (!root)
        return Ve::Result<Document>::Error("No root node in document!");

    Document document;
    std::set<std::string> renderNames;
    for (pugi::xml_node g = root.child("global_option"); g; g = g.next_sibling("global_option"))
    {
        Option option;
        option.name = g.attribute("name").as_string();
        option.defines = g.attribute("defines").as_string();
        if (option.name.empty() || option.defines.empty() || !IsSafePathPart(option.defines) ||
            HasOptionNamed(document.globalOptions, option.name))
        {
            Print(LogLevel::Warning,
                  "RenderSchemes: global option \"%s\" is a duplicate or lacks a name or defines",
                  option.name.c_str());
            continue;
        }
        document.globalOptions.push_back(option);
    }
    for (pugi::xml_node r = root.child("render"); r; r = r.next_sibling("render"))
    {
        const std::string name = r.attribute("name").as_string();
        const std::string fshader = r.attribute("fshader").as_string();
        const std::string vshader = r.attribute("vshader").as_string();
        const std::string defines = r.child("defaultDefines").attribute("list").as_string();
        if (!renderNames.insert(name).second)
        {
            Print(LogLevel::Warning, "RenderSchemes: duplicate render \"%s\" left out",
                  name.c_str());
            continue;
        }
        if (fshader.empty() || vshader.empty() || !IsSafePathPart(fshader) ||
            !IsSafePathPart(vshader) || !IsSafePathPart(defines))
        {
            Print(LogLevel::Warning,
                  "RenderSchemes: render \"%s\" left out: its shader names are not file names",
                  name.c_str());
            continue;
        }
        document.renders.push_back(ReadRender(r, document.globalOptions));
    }
    return document;
}

std::vector<Combination> AcceptedCombinations(const std::vector<Option>& options,
                                              std::map<std::string, Rule>& rules,
                                              const std::string& defaultDefines)
{
    std::vector<Combination> accepted;
    const size_t n = std::min(options.size(), size_t(31));
    for (uint32_t candidate = 0; candidate < (1u << n); ++candidate)
    {
        Combination combination;
        combination.suffix = defaultDefines;
        for (size_t k = n; k-- > 0;)
        {
            if (candidate & (1u << k))
            {
                combination.enabled.push_back(options[k]);
                combination.suffix += "-" + options[k].defines;
            }
        }
        bool ok = true;
        for (const Option& o : combination.enabled)
        {
            const Rule& rule = rules[o.defines];
            for (const std::string& wanted : rule.activated)
                ok = ok && HasOptionNamed(combination.enabled, wanted);
            for (const std::string& unwanted : rule.deactivated)
                ok = ok && !HasOptionNamed(combination.enabled, unwanted);
        }
        if (ok)
            accepted.push_back(std::move(combination));
    }
    return accepted;
}

std::string VertexShaderPath(const std::string& vertexShader)
{
    return "shaders/DVR/" + vertexShader + ".vs";
}

std::string FragmentShaderPath(const std::string& fragmentShader, const std::string& suffix)
{
    return "shaders/DVR/" + fragmentShader + suffix + ".fs";
}
} // namespace SchemeFile
