#include "menustates/transferfunction/TransferFunctionPresets.h"

#include "jsontext/JsonText.h"
#include "logging/Print.h"
#include "platform/DurableFile.h"
#include "qeframework/qefilesystem/FileSystem.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <json/json.h>
#include <sstream>

namespace
{
namespace Location = Qe::Location;

// The whole file through the file system, refused beyond the size a preset file can have.
Ve::Result<std::string> ReadFile(const std::string& name, Location::Type location)
{
    Qe::FileHandle file = Qe::FileSystem::OpenFile(name, Qe::IFile::FILE_READ, location);
    if (!file.Valid())
        return Ve::Status::Error("\"" + name + "\" cannot be opened");
    const size_t size = file.GetSize();
    if (size > TransferFunctionPresets::k_maxFileBytes)
        return Ve::Status::Error("\"" + name + "\" holds " + std::to_string(size) +
                                 " bytes, more than a preset file can");
    std::string text(size, '\0');
    size_t count = 0;
    if (size > 0 && (!file.Read(text.data(), size, &count) || count != size))
        return Ve::Status::Error("\"" + name + "\" cannot be read");
    return text;
}

Ve::Result<Json::Value> ParseRoot(std::string_view text)
{
    if (text.size() > TransferFunctionPresets::k_maxFileBytes)
        return Ve::Status::Error("the text is larger than a preset file can be");
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    builder["rejectDupKeys"] = true;
    builder["allowSpecialFloats"] = false;
    builder["stackLimit"] = 64;
    Json::Value root;
    std::string errors;
    if (!JsonText::Parse(builder, text, root, errors))
        return Ve::Status::Error("it is not a preset document: " + errors);
    if (!root.isObject())
        return Ve::Status::Error("its root is not an object of named presets");
    return root;
}

// A number written as a JSON number or as a string holding one, finite and in [0, 1].
std::optional<float> UnitNumber(const Json::Value& value)
{
    double number = 0.0;
    if (value.isNumeric() && !value.isBool())
        number = value.asDouble();
    else if (value.isString())
    {
        const std::string text = value.asString();
        const char* end = text.data() + text.size();
        const auto [stop, error] = std::from_chars(text.data(), end, number);
        if (text.empty() || error != std::errc() || stop != end)
            return std::nullopt;
    }
    else
        return std::nullopt;
    if (!std::isfinite(number) || number < 0.0 || number > 1.0)
        return std::nullopt;
    return float(number);
}

// A list member: missing reads as empty, anything but an array is damage.
const Json::Value* ListOf(const Json::Value& preset, const char* key, std::string& reason)
{
    static const Json::Value empty(Json::arrayValue);
    if (!preset.isMember(key))
        return &empty;
    const Json::Value& list = preset[key];
    if (!list.isArray())
    {
        reason = std::string("\"") + key + "\" is not a list";
        return nullptr;
    }
    return &list;
}

Ve::Result<TransferFunctionPreset> ReadPreset(const Json::Value& preset)
{
    if (!preset.isObject())
        return Ve::Status::Error("it is not an object of \"colors\" and \"opacity\"");
    std::string reason;
    const Json::Value* colors = ListOf(preset, "colors", reason);
    const Json::Value* opacities = colors ? ListOf(preset, "opacity", reason) : nullptr;
    if (!colors || !opacities)
        return Ve::Status::Error(reason);
    TransferFunctionPreset result;
    for (Json::ArrayIndex i = 0; i < colors->size(); ++i)
    {
        const Json::Value& point = (*colors)[i];
        if (!point.isObject() || !point["color"].isArray() || point["color"].size() < 3)
            return Ve::Status::Error("colour point " + std::to_string(i) +
                                     " has no step and three colour components");
        const std::optional<float> step = UnitNumber(point["step"]);
        const std::optional<float> r = UnitNumber(point["color"][0]);
        const std::optional<float> g = UnitNumber(point["color"][1]);
        const std::optional<float> b = UnitNumber(point["color"][2]);
        if (!step || !r || !g || !b)
            return Ve::Status::Error("colour point " + std::to_string(i) +
                                     " has a step or component that is no number in [0, 1]");
        result.colors.emplace_back(*step, glm::vec3(*r, *g, *b));
    }
    for (Json::ArrayIndex i = 0; i < opacities->size(); ++i)
    {
        const Json::Value& point = (*opacities)[i];
        // GCC 12 takes the value of a disengaged std::optional for one read uninitialised (a false
        // positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
        const std::optional<float> step =
            point.isObject() ? UnitNumber(point["step"]) : std::nullopt;
#pragma GCC diagnostic pop
        const std::optional<float> value =
            point.isObject() ? UnitNumber(point["value"]) : std::nullopt;
        if (!step || !value)
            return Ve::Status::Error("opacity point " + std::to_string(i) +
                                     " has a step or value that is no number in [0, 1]");
        result.opacities.emplace_back(*step, *value);
    }
    return result;
}

Json::Value PresetValue(const TransferFunctionPreset& preset)
{
    Json::Value value(Json::objectValue);
    value["colors"] = Json::Value(Json::arrayValue);
    value["opacity"] = Json::Value(Json::arrayValue);
    for (const auto& [step, color] : preset.colors)
    {
        Json::Value point(Json::objectValue);
        point["step"] = double(step);
        Json::Value rgb(Json::arrayValue);
        for (int c = 0; c < 3; ++c)
            rgb.append(double(color[c]));
        point["color"] = rgb;
        value["colors"].append(point);
    }
    for (const auto& [step, opacity] : preset.opacities)
    {
        Json::Value point(Json::objectValue);
        point["step"] = double(step);
        point["value"] = double(opacity);
        value["opacity"].append(point);
    }
    return value;
}

std::string Styled(const Json::Value& root)
{
    std::ostringstream out;
    Json::StyledStreamWriter("\t").write(out, root);
    return out.str();
}

bool InUnitRange(const TransferFunctionPreset& preset)
{
    const auto unit = [](float v) { return std::isfinite(v) && v >= 0.0f && v <= 1.0f; };
    for (const auto& [step, color] : preset.colors)
        if (!unit(step) || !unit(color.r) || !unit(color.g) || !unit(color.b))
            return false;
    for (const auto& [step, opacity] : preset.opacities)
        if (!unit(step) || !unit(opacity))
            return false;
    return true;
}

Ve::Result<Json::Value> ReadSet(const std::string& name, Location::Type location)
{
    Ve::Result<std::string> text = ReadFile(name, location);
    if (!text)
        return text.GetStatus();
    Ve::Result<Json::Value> root = ParseRoot(*text);
    if (!root)
        return Ve::Status::Error("\"" + name + "\": " + root.GetStatus().Reason());
    return root;
}
} // namespace

TransferFunctionPresets::TransferFunctionPresets()
    : m_presets(std::make_unique<Json::Value>(Json::objectValue))
{
}

TransferFunctionPresets::~TransferFunctionPresets() = default;

Ve::Status TransferFunctionPresets::Load()
{
    m_canSave = false;
    *m_presets = Json::Value(Json::objectValue);
    if (!Qe::FileSystem::IsFile(k_userFileName, Location::ProgramData))
        Qe::FileSystem::Copy(k_defaultFileName, Location::Resources, k_userFileName,
                             Location::ProgramData);
    Ve::Result<Json::Value> user = ReadSet(k_userFileName, Location::ProgramData);
    if (user)
    {
        *m_presets = std::move(*user);
        m_canSave = true;
        return Ve::Status::Ok();
    }
    const Ve::Status failure = user.GetStatus();
    VE_LOG_WARNING("The transfer-function presets are the shipped ones, and saving is off: %s",
                   failure.Reason().c_str());
    if (Ve::Result<Json::Value> shipped = ReadSet(k_defaultFileName, Location::Resources))
        *m_presets = std::move(*shipped);
    return failure;
}

std::vector<std::string> TransferFunctionPresets::GetNames() const
{
    return m_presets->getMemberNames();
}

std::optional<TransferFunctionPreset> TransferFunctionPresets::Find(const std::string& name,
                                                                    bool fromDefaults) const
{
    Json::Value shipped;
    const Json::Value* set = m_presets.get();
    if (fromDefaults)
    {
        Ve::Result<Json::Value> read = ReadSet(k_defaultFileName, Location::Resources);
        if (!read)
        {
            VE_LOG_WARNING("The shipped presets cannot be read: %s",
                           read.GetStatus().Reason().c_str());
            return TransferFunctionPreset{};
        }
        shipped = std::move(*read);
        set = &shipped;
    }
    if (!set->isMember(name))
        return TransferFunctionPreset{};
    Ve::Result<TransferFunctionPreset> preset = ReadPreset((*set)[name]);
    if (!preset)
    {
        VE_LOG_WARNING("The preset \"%s\" is left as it is: %s", name.c_str(),
                       preset.GetStatus().Reason().c_str());
        return std::nullopt;
    }
    return std::move(*preset);
}

Ve::Status TransferFunctionPresets::Save(const std::string& name,
                                         const TransferFunctionPreset& preset)
{
    if (!m_canSave)
        return Ve::Status::Error("the user's preset file could not be read, so it is kept as "
                                 "it is and not written over");
    if (name.empty())
        return Ve::Status::Error("a preset needs a name");
    if (!InUnitRange(preset))
        return Ve::Status::Error("a point of the preset lies outside [0, 1]");
    Json::Value next = *m_presets;
    next[name] = PresetValue(preset);
    const std::filesystem::path target =
        Qe::FileSystem::GetAbsolutePath(k_userFileName, Location::ProgramData);
    if (target.empty())
        return Ve::Status::Error("the program-data folder is unknown");
    std::error_code error;
    std::filesystem::create_directories(target.parent_path(), error);
    const Ve::Status written =
        Platform::ReplaceFileDurably(target, Platform::TempPathBeside(target), Styled(next));
    // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on a
    // path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
    if (!written)
        return Ve::Status::Error(
            "\"" + target.string() + "\" cannot be written: " + written.Reason(), written.Code());
#pragma GCC diagnostic pop
    *m_presets = std::move(next);
    return Ve::Status::Ok();
}

std::vector<std::string> TransferFunctionPresets::GetPage(int page) const
{
    const std::vector<std::string> names = GetNames();
    if (page < 0)
        return {};
    const size_t first = size_t(page) * k_namesPerPage;
    if (first >= names.size())
        return {};
    const size_t last = std::min(first + k_namesPerPage, names.size());
    return std::vector<std::string>(names.begin() + std::ptrdiff_t(first),
                                    names.begin() + std::ptrdiff_t(last));
}

int TransferFunctionPresets::GetLastPage() const
{
    const int count = int(m_presets->size());
    return count > 0 ? (count - 1) / k_namesPerPage : 0;
}

Ve::Result<std::map<std::string, TransferFunctionPreset>>
TransferFunctionPresets::ReadDocument(std::string_view text, std::vector<std::string>* skipped)
{
    Ve::Result<Json::Value> root = ParseRoot(text);
    if (!root)
        return root.GetStatus();
    std::map<std::string, TransferFunctionPreset> presets;
    for (const std::string& name : root->getMemberNames())
    {
        Ve::Result<TransferFunctionPreset> preset = ReadPreset((*root)[name]);
        if (preset)
            presets.emplace(name, std::move(*preset));
        else if (skipped)
            skipped->push_back(name + ": " + preset.GetStatus().Reason());
    }
    return presets;
}

std::string
TransferFunctionPresets::WriteDocument(const std::map<std::string, TransferFunctionPreset>& presets)
{
    Json::Value root(Json::objectValue);
    for (const auto& [name, preset] : presets)
        root[name] = PresetValue(preset);
    return Styled(root);
}
