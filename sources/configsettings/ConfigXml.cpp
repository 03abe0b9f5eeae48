#include "configsettings/detail/ConfigXml.h"

#include "configsettings/detail/ConfigValueText.h"

#include <pugixml.hpp>

#include <cstring>
#include <iterator>
#include <tuple>
#include <type_traits>

namespace ConfigXml
{
namespace
{
// The value types and the element names they are stored under, in the same order.
using StoredTypes = std::tuple<bool, int32_t, float, glm::vec2, glm::vec3, glm::vec4, glm::quat,
                               glm::mat3, glm::mat4, std::string>;
constexpr const char* kTagNames[] = {"bool", "int",  "float", "vec2", "vec3",
                                     "vec4", "quat", "mat3",  "mat4", "string"};
static_assert(std::size(kTagNames) == std::tuple_size_v<StoredTypes>);

template <typename T, size_t I = 0> constexpr size_t StoredIndex()
{
    if constexpr (std::is_same_v<T, std::tuple_element_t<I, StoredTypes>>)
        return I;
    else
        return StoredIndex<T, I + 1>();
}

template <typename T> constexpr const char* TagName()
{
    return kTagNames[StoredIndex<T>()];
}

template <typename T> std::optional<T> ParseText(std::string_view text, std::string_view name)
{
    using namespace ConfigValueText;
    if constexpr (std::is_same_v<T, bool>)
        return ParseBool(text, name);
    else if constexpr (std::is_same_v<T, int32_t>)
        return ParseInt(text);
    else if constexpr (std::is_same_v<T, float>)
        return ParseFloat(text);
    else if constexpr (std::is_same_v<T, glm::vec2>)
        return ParseVec2(text);
    else if constexpr (std::is_same_v<T, glm::vec3>)
        return ParseVec3(text);
    else if constexpr (std::is_same_v<T, glm::vec4>)
        return ParseVec4(text);
    else if constexpr (std::is_same_v<T, glm::quat>)
        return ParseQuat(text);
    else if constexpr (std::is_same_v<T, glm::mat3>)
        return ParseMat3(text);
    else if constexpr (std::is_same_v<T, glm::mat4>)
        return ParseMat4(text);
    else
        return std::string(text);
}

enum class ElementResult
{
    Stored,
    Rejected,
    UnknownTag
};

template <typename T>
bool TryType(const char* tag, std::string_view name, std::string_view text,
             VariableConfigurations::Maps& out, ElementResult& result)
{
    if (std::strcmp(tag, TagName<T>()) != 0)
    {
        return false;
    }
    const auto value = ParseText<T>(text, name);
    if (value)
    {
        out.Put(name, *value);
        result = ElementResult::Stored;
    }
    else
    {
        result = ElementResult::Rejected;
    }
    return true;
}

ElementResult LoadElement(const pugi::xml_node& element, VariableConfigurations::Maps& out)
{
    const char* tag = element.name();
    const pugi::xml_attribute nameAttribute = element.attribute("name");
    const pugi::xml_attribute valueAttribute = element.attribute("value");
    const std::string_view name(nameAttribute.value());
    const std::string_view text(valueAttribute.value());
    ElementResult result = ElementResult::UnknownTag;
    TryType<bool>(tag, name, text, out, result) || TryType<int32_t>(tag, name, text, out, result) ||
        TryType<float>(tag, name, text, out, result) ||
        TryType<glm::vec2>(tag, name, text, out, result) ||
        TryType<glm::vec3>(tag, name, text, out, result) ||
        TryType<glm::vec4>(tag, name, text, out, result) ||
        TryType<glm::quat>(tag, name, text, out, result) ||
        TryType<glm::mat3>(tag, name, text, out, result) ||
        TryType<glm::mat4>(tag, name, text, out, result) ||
        TryType<std::string>(tag, name, text, out, result);
    return result;
}

void Note(ParseReport& report, const pugi::xml_node& element, ElementResult result)
{
    if (result == ElementResult::Rejected)
    {
        // A hostile file may carry names of any length; a report needs the start.
        std::string name = element.attribute("name").value();
        if (name.size() > 64)
        {
            name = name.substr(0, 64) + "...";
        }
        report.rejected.push_back(name + " (" + element.name() + ")");
    }
    else if (result == ElementResult::UnknownTag)
    {
        ++report.unknownTags;
    }
}

// Whether the tag that starts at `start` ends with "/>" before `end`; quoted
// attribute values may hold '>' as pugixml reads them.
bool SelfClosedBefore(std::string_view bytes, size_t start, size_t end)
{
    char quote = 0;
    for (size_t i = start; i < end; ++i)
    {
        const char c = bytes[i];
        if (quote)
        {
            quote = c == quote ? 0 : quote;
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '>')
        {
            return i > start && bytes[i - 1] == '/';
        }
    }
    return false;
}

// When parsing stopped inside `config`, its last child may be the element the
// fault interrupted (a truncated file ends in the middle of one) and its value
// cut short: unless it is plainly complete, it is not taken.
pugi::xml_node FirstUntrusted(const pugi::xml_node& config, std::string_view bytes,
                              const pugi::xml_parse_result& result)
{
    if (result || !config)
    {
        return {};
    }
    const pugi::xml_node last = config.last_child();
    const ptrdiff_t start = last ? last.offset_debug() : -1;
    const ptrdiff_t fault = result.offset;
    if (start < 0 || fault < start || size_t(fault) > bytes.size())
    {
        return last;
    }
    const std::string_view between = bytes.substr(size_t(start), size_t(fault - start));
    const bool configClosed = between.find("</config") != std::string_view::npos;
    const bool complete = last.type() == pugi::node_element && !last.first_child() &&
                          SelfClosedBefore(bytes, size_t(start), size_t(fault));
    return configClosed || complete ? pugi::xml_node() : last;
}

// Parses the document; a failed parse keeps the part read before the fault,
// which pugixml leaves in the tree.
pugi::xml_node OpenConfig(pugi::xml_document& doc, std::string_view bytes, ParseReport& report,
                          pugi::xml_node& untrusted)
{
    if (bytes.size() > kMaxFileBytes)
    {
        report.problem = "the file is larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB";
        return {};
    }
    const pugi::xml_parse_result result = doc.load_buffer(bytes.data(), bytes.size());
    if (!result)
    {
        report.problem = std::string(result.description()) + " at byte " +
                         std::to_string(static_cast<long long>(result.offset));
    }
    pugi::xml_node config = doc.child("config");
    if (!config && report.problem.empty())
    {
        report.problem = "no config element";
    }
    untrusted = FirstUntrusted(config, bytes, result);
    return config;
}

struct StringWriter : pugi::xml_writer
{
    std::string text;
    void write(const void* data, size_t size) override
    {
        text.append(static_cast<const char*>(data), size);
    }
};
} // namespace

ParseReport Parse(std::string_view bytes, VariableConfigurations::Maps& out)
{
    ParseReport report;
    pugi::xml_document doc;
    pugi::xml_node untrusted;
    const pugi::xml_node config = OpenConfig(doc, bytes, report, untrusted);
    for (pugi::xml_node element = config.first_child(); element != untrusted;
         element = element.next_sibling())
    {
        if (element.type() == pugi::node_element)
        {
            Note(report, element, LoadElement(element, out));
        }
    }
    return report;
}

ParseReport ParseOne(std::string_view bytes, std::string_view name,
                     VariableConfigurations::Maps& out)
{
    ParseReport report;
    pugi::xml_document doc;
    pugi::xml_node untrusted;
    const pugi::xml_node config = OpenConfig(doc, bytes, report, untrusted);
    for (pugi::xml_node element = config.first_child(); element != untrusted;
         element = element.next_sibling())
    {
        if (element.type() == pugi::node_element &&
            name == std::string_view(element.attribute("name").value()))
        {
            Note(report, element, LoadElement(element, out));
            break;
        }
    }
    return report;
}

std::string Write(const VariableConfigurations::Maps& maps)
{
    pugi::xml_document doc;
    pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    pugi::xml_node config = doc.append_child("config");
    auto writeType = [&](const auto& map)
    {
        using Value = typename std::decay_t<decltype(map)>::mapped_type;
        for (const auto& [key, value] : map)
        {
            const auto name = maps.names.find(key);
            const std::string text = ConfigValueText::Format(value);
            pugi::xml_node element = config.append_child(TagName<Value>());
            const std::string& nameText = name != maps.names.end() ? name->second : std::string();
            element.append_attribute("name").set_value(nameText.c_str(), nameText.size());
            element.append_attribute("value").set_value(text.c_str(), text.size());
        }
    };
    maps.ForEachMap(writeType);
    StringWriter writer;
    doc.save(writer, "\t", pugi::format_indent, pugi::encoding_utf8);
    return writer.text;
}
} // namespace ConfigXml
