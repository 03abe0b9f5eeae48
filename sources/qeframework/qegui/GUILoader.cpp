#include "qeframework/qegui/GUILoader.h"

#include "logging/Print.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qegui/Button.h"
#include "qeframework/qegui/DoubleSlider.h"
#include "qeframework/qegui/Draggable.h"
#include "qeframework/qegui/Histogram.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qegui/MultiSlider.h"
#include "qeframework/qegui/RadioButton.h"
#include "qeframework/qegui/ScrollWindow.h"
#include "qeframework/qegui/Slider.h"
#include "qeframework/qegui/Timeline.h"
#include "qeframework/qegui/TriangleMesh.h"
#include "qeframework/qematerials/Material.h"
#include "qeframework/qescene/ScreenQuad.h"
#include "qeframework/qeshader/ShaderCache.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "qeframework/qetexture/TextureManager.h"

#include <cmath>
#include <cstdlib>
#include <pugixml.hpp>
#include <vector>

namespace
{
std::string ReadAll(Qe::FileHandle& file)
{
    std::string content(file.GetSize(), '\0');
    if (!content.empty())
        file.Read(content.data(), content.size());
    return content;
}

std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> items;
    size_t start = 0;
    for (size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1)
        items.push_back(text.substr(start, comma - start));
    items.push_back(text.substr(start));
    return items;
}

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The integer lists of proxies ("uv0", "uvt", "color"): C's atoi, low eight bits.
std::vector<int> Bytes(const std::string& text)
{
    std::vector<int> values;
    for (const std::string& item : Split(text))
        values.push_back(std::atoi(item.c_str()) & 0xFF);
    return values;
}

bool Truthy(const char* text)
{
    return *text == '1' || *text == 't' || *text == 'T' || *text == 'y' || *text == 'Y';
}

int AlignmentFlag(const std::string& word)
{
    if (word == "TOP")
        return 1;
    if (word == "BOTTOM")
        return 2;
    if (word == "VCENTER")
        return 4;
    if (word == "LEFT")
        return 8;
    if (word == "RIGHT")
        return 16;
    if (word == "HCENTER")
        return 32;
    return 0;
}
} // namespace

GUILoader& GUILoader::Instance()
{
    static GUILoader loader;
    return loader;
}

GUILoader::GUILoader() = default;
GUILoader::~GUILoader() = default;

void GUILoader::RegisterActor(const std::string& name, GuiActor* prototype)
{
    m_actors[name].reset(prototype);
    Print(LogLevel::Info, "Registered GUI actor %s class\n", name.c_str());
}

const GuiActor* GUILoader::FindActor(const std::string& name) const
{
    const auto found = m_actors.find(name);
    return found == m_actors.end() ? nullptr : found->second.get();
}

void GUILoader::SetGuiFolder(const std::string& folder)
{
    m_guiFolder = folder;
    // Only the new folder's variables: the texts too, which documents substitute.
    m_colors.clear();
    m_colorTexts.clear();
    const std::string path = folder + "_ColorVariables.xml";
    Qe::FileHandle file = Qe::FileSystem::OpenFile(path);
    if (!file.Valid())
        return;
    const std::string content = ReadAll(file);
    pugi::xml_document document;
    document.load_buffer(content.data(), content.size());
    const pugi::xml_node root = document.document_element();
    bool first = true;
    for (const pugi::xml_node color : root.children())
    {
        if (!first && std::string(color.name()) != "color")
            continue;
        first = false;
        const std::string name = color.attribute("name").value();
        const std::string value = color.attribute("value").value();
        const std::vector<std::string> items = Split(value);
        glm::vec4 rgba(0.0f);
        bool valid = items.size() >= 4;
        for (size_t i = 0; valid && i < 4; ++i)
        {
            const std::string item = Trim(items[i]);
            char* end = nullptr;
            const float component = std::strtof(item.c_str(), &end);
            valid = !item.empty() && end && *end == '\0' && std::isfinite(component);
            rgba[int(i)] = component / 255.0f;
        }
        if (!valid)
        {
            VE_LOG_WARNING("%s: colour variable \"%s\" has the value \"%s\", not four numbers; "
                           "it is left out",
                           path.c_str(), name.c_str(), value.c_str());
            continue;
        }
        m_colorTexts[name] = value;
        m_colors[name] = rgba;
    }
}

glm::vec4 GUILoader::GetColorVariable(const std::string& name)
{
    const auto found = m_colors.find(name);
    if (found != m_colors.end())
        return found->second;
    VE_LOG_ERROR("Unknown color variable %s requested.", name.c_str());
    return glm::vec4(0.0f);
}

GuiElement* GUILoader::LoadDOC(const std::string& path)
{
    Print(LogLevel::Info, "GUILoader::LoadDOC Reading GUI xml file: %s\n", path.c_str());
    Print(LogLevel::Info, "Reading SchemeFile: %s\n", path.c_str());
    Qe::FileHandle file = Qe::FileSystem::OpenFile(m_guiFolder + path);
    if (!file.Valid())
    {
        VE_LOG_ERROR("Missing file: %s", path.c_str());
        return nullptr;
    }
    const std::string content = ReadAll(file);
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(content.data(), content.size());
    if (!parsed)
        VE_LOG_WARNING("GUI document %s: %s at byte %td; what parsed before it is used",
                       path.c_str(), parsed.description(), parsed.offset);
    const pugi::xml_node body = document.first_child().child("body");
    if (!body)
    {
        VE_LOG_ERROR("No root node in document!");
        return nullptr;
    }
    GuiElement* root = BuildElement(body, path, 0);
    root->AddLayoutRule(LayoutRule::Top, LayoutRule::Abs, 0.0f);
    root->AddLayoutRule(LayoutRule::Left, LayoutRule::Abs, 0.0f);
    root->AddLayoutRule(LayoutRule::Right, LayoutRule::Abs, 0.0f);
    root->AddLayoutRule(LayoutRule::Bottom, LayoutRule::Abs, 0.0f);
    return root;
}

GuiElement* GUILoader::BuildElement(const pugi::xml_node& node, const std::string& document,
                                    int depth)
{
    const std::string name = node.attribute("name").value();
    const std::string kind = node.attribute("class").value();
    const char* where = document.c_str();
    // Numbers of a document: a number that is not finite is reported and read as 0.
    const auto number = [&](const char* attribute, float fallback)
    {
        const pugi::xml_attribute a = node.attribute(attribute);
        if (!a)
            return fallback;
        const float value = a.as_float(0.0f);
        if (!std::isfinite(value))
        {
            VE_LOG_WARNING("GUI document %s, element \"%s\": %s=\"%s\" is no finite number; 0 "
                           "is used",
                           where, name.c_str(), attribute, a.value());
            return 0.0f;
        }
        return value;
    };

    static const char* const kKnown[] = {"Static",
                                         "Button",
                                         "CheckBox",
                                         "Draggable",
                                         "DraggableWindow",
                                         "Histogram",
                                         "Label",
                                         "Slider",
                                         "ScrubbingSlider",
                                         "DoubleSlider",
                                         "DoubleScrubbingSlider",
                                         "MultiSlider",
                                         "MultiScrubbingSlider",
                                         "SeekBar",
                                         "ScrollWindow",
                                         "ScrollWindowNoDrag",
                                         "RadioButton",
                                         "Timeline",
                                         "TriangleMesh"};
    bool known = false;
    for (const char* k : kKnown)
        known = known || kind == k;
    if (!known && !kind.empty())
        VE_LOG_WARNING("GUI document %s, element \"%s\": unknown class \"%s\"; a plain element "
                       "is built",
                       where, name.c_str(), kind.c_str());

    // The render proxy.
    RenderProxy proxy;
    if (const pugi::xml_node p = node.child("proxy"))
    {
        auto quad = std::make_shared<ScreenQuad>();
        quad->Rebuild(glm::vec2(0.0f), glm::vec2(1.0f));
        proxy.SetMesh(quad);
        std::string color = p.attribute("color").value();
        if (!color.empty() && color[0] == '$')
        {
            const std::string variable = color.substr(1);
            const auto found = m_colorTexts.find(variable);
            if (found != m_colorTexts.end())
                color = found->second;
            else
            {
                VE_LOG_ERROR("Unknown color variable %s found while parsing GUI XML. (%s, "
                             "element \"%s\")",
                             variable.c_str(), where, name.c_str());
                color = variable;
            }
        }
        if (known && kind != "Label")
        {
            const std::string shaderName = p.attribute("shader").value();
            if (shaderName.empty())
                VE_LOG_WARNING("GUI document %s, element \"%s\": proxy without a shader", where,
                               name.c_str());
            Qe::Shader* shader =
                ShaderCache::Instance().GetProgram(shaderName + ".fs", shaderName + ".vs");
            MaterialTemplatePtr materialTemplate =
                MaterialRegistry::Instance().CreateTemplate(name, shader);
            proxy.SetMaterial(materialTemplate->CreateInstance(name));
            for (const char* slot : {"texture0", "texture1", "texture2", "texture3"})
            {
                const std::string texture = p.attribute(slot).value();
                if (!texture.empty())
                    proxy.GetMaterial()->m_textures.push_back(
                        TextureManager::Instance().GetTexture(texture, false));
            }
            const std::string radius = p.attribute("radius").value();
            if (!radius.empty())
                proxy.SetRadius(float(std::atof(radius.c_str())));
            if (const auto rgba = Bytes(color); rgba.size() == 4 && !color.empty())
                proxy.SetColor(glm::vec4(rgba[0], rgba[1], rgba[2], rgba[3]) / 255.0f);
            const pugi::xml_attribute uv0 = p.attribute("uv0");
            if (const auto offset = Bytes(uv0 ? uv0.value() : "0,0"); offset.size() == 2)
                proxy.SetUvOffset(glm::vec2(offset[0], offset[1]));
            const pugi::xml_attribute uvt = p.attribute("uvt");
            if (const auto scale = Bytes(uvt ? uvt.value() : "1,1"); scale.size() == 2)
                proxy.SetUvScale(glm::vec2(scale[0], scale[1]));
        }
    }

    // Layout rules, in document order.
    std::vector<LayoutRule> rules;
    for (const pugi::xml_attribute a : node.child("position").attributes())
    {
        float value = a.as_float(0.0f);
        if (!std::isfinite(value))
        {
            VE_LOG_WARNING("GUI document %s, element \"%s\": position %s=\"%s\" is no finite "
                           "number; 0 is used",
                           where, name.c_str(), a.name(), a.value());
            value = 0.0f;
        }
        rules.push_back(LayoutRule::Parse(a.name(), value));
    }
    const std::string action = node.attribute("action").value();
    const std::string argument = node.attribute("argument").value();
    GuiActor* actor = nullptr;
    if (const pugi::xml_attribute a = node.attribute("actor"))
    {
        if (const GuiActor* prototype = FindActor(a.value()))
            actor = prototype->Clone();
        else
            VE_LOG_WARNING("GUI document %s, element \"%s\": unknown actor \"%s\"", where,
                           name.c_str(), a.value());
    }

    GuiElement* element = nullptr;
    bool takesProxy = true;
    if (kind == "Button")
        element = new Button(action, argument);
    else if (kind == "CheckBox")
        element = new CheckBox(action, argument);
    else if (kind == "Draggable")
        element = new Draggable(action);
    else if (kind == "DraggableWindow")
        element = new DraggableWindow(action, argument);
    else if (kind == "Histogram")
        element = new Histogram();
    else if (kind == "Label")
    {
        auto* label = new Label();
        int flags = 18;
        if (const int f = AlignmentFlag(node.attribute("align0").value()))
            flags = f;
        flags += AlignmentFlag(node.attribute("align1").value());
        label->SetText(node.attribute("text").value(),
                       TextEngine::Instance().GetFontStyle(node.attribute("font").value()), true);
        label->SetAlignment(flags);
        element = label;
        takesProxy = false;
    }
    else if (kind == "Slider" || kind == "ScrubbingSlider")
    {
        Slider* slider =
            kind == "Slider" ? new Slider(action, argument) : new ScrubbingSlider(action, argument);
        slider->SetRange(number("min", 0.0f), number("max", 0.0f));
        slider->SetIncrement(number("increment", -1.0f));
        element = slider;
    }
    else if (kind == "DoubleSlider" || kind == "DoubleScrubbingSlider")
    {
        DoubleSlider* slider = kind == "DoubleSlider" ? new DoubleSlider(action, argument)
                                                      : new DoubleScrubbingSlider(action, argument);
        slider->SetRange(number("min", 0.0f), number("max", 0.0f));
        slider->SetMinIncrement(number("minIncrement", -1.0f));
        slider->SetMinDecrement(number("minDecrement", -1.0f));
        slider->SetMaxIncrement(number("maxIncrement", -1.0f));
        slider->SetMaxDecrement(number("maxDecrement", -1.0f));
        element = slider;
    }
    else if (kind == "MultiSlider" || kind == "MultiScrubbingSlider")
    {
        MultiSlider* slider = kind == "MultiSlider" ? new MultiSlider(action, argument)
                                                    : new MultiScrubbingSlider(action, argument);
        slider->SetRange(number("min", 0.0f), number("max", 0.0f));
        element = slider;
    }
    else if (kind == "SeekBar")
    {
        auto* bar = new SeekBar(action, argument);
        bar->SetRange(0.0f, 1.0f);
        bar->SetIncrement(0.001f);
        bar->SetEnabled(true);
        element = bar;
    }
    else if (kind == "ScrollWindow" || kind == "ScrollWindowNoDrag")
    {
        ScrollWindow* window =
            kind == "ScrollWindow" ? new ScrollWindow() : new ScrollWindowNoDrag();
        window->SetContentLength(number("internalLengthPt", 0.0f));
        const std::string direction = node.attribute("direction").value();
        if (direction == "horizontal")
            window->SetHorizontal();
        else if (direction == "vertical")
            window->SetVertical();
        element = window;
    }
    else if (kind == "RadioButton")
        element = new RadioButton(action, name);
    else if (kind == "Timeline")
    {
        auto* timeline = new Timeline();
        // Whole milliseconds; a length beyond what they can count is reported and capped.
        double ms = double(number("seconds", 10.0f)) * 1000.0;
        if (ms > 2147483647.0 || ms < 0.0)
        {
            VE_LOG_WARNING("GUI document %s, element \"%s\": seconds=\"%s\" is out of range", where,
                           name.c_str(), node.attribute("seconds").value());
            ms = ms < 0.0 ? 0.0 : 2147483647.0;
        }
        element = timeline;
        // The name first: the ticks are named after the timeline.
        timeline->SetName(name);
        timeline->SetDuration(int32_t(ms));
        for (const LayoutRule& rule : rules)
            if (rule.kind == LayoutRule::Width)
            {
                timeline->SetBaseWidth(rule.value);
                break;
            }
    }
    else if (kind == "TriangleMesh")
    {
        element = new TriangleMesh();
        takesProxy = false;
    }
    else
    {
        element = new GuiElement();
        takesProxy = known; // "Static" takes it; unknown classes do not
    }

    if (kind == "RadioButton")
        delete actor; // a radio group keeps the do-nothing actor its constructor gave it
    else
        element->SetNameAndAction(name, actor);
    if (takesProxy)
        element->SetRenderProxy(proxy);
    if (kind == "CheckBox")
        static_cast<CheckBox*>(element)->SetChecked(Truthy(node.attribute("checked").value()));
    for (const LayoutRule& rule : rules)
        element->AddLayoutRule(rule.kind, rule.unit, rule.value);

    for (const pugi::xml_node child : node.children("element"))
    {
        if (depth + 1 >= kMaxDepth)
        {
            VE_LOG_ERROR("GUI document %s, element \"%s\": elements nested deeper than %d are "
                         "left out",
                         where, name.c_str(), kMaxDepth);
            break;
        }
        element->AddChild(BuildElement(child, document, depth + 1));
    }
    return element;
}
