#include "studio/CardRecord.h"

#include "jsontext/JsonText.h"
#include "qeframework/qefilesystem/file/QeSerialisation.h"

#include <json/reader.h>
#include <json/writer.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <sstream>

namespace
{
using QeSerialisation::Serialiser;

void WriteVec(Serialiser& s, const glm::vec3& v)
{
    s.WriteFloat(v.x);
    s.WriteFloat(v.y);
    s.WriteFloat(v.z);
}

void WriteQuat(Serialiser& s, const glm::quat& q)
{
    s.WriteFloat(q.x);
    s.WriteFloat(q.y);
    s.WriteFloat(q.z);
    s.WriteFloat(q.w);
}

// The int32 byte count, then the bytes in one write (the card's pictures run to
// megabytes).
void WriteText(Serialiser& s, const std::string& text)
{
    s.WriteInt(static_cast<int32_t>(text.size()));
    if (!text.empty() && !s.m_file.Write(text.data(), text.size()))
        QeSerialisation::ThrowIOError("Write", __LINE__);
}

// An int32 byte count and the bytes; a negative count or one beyond the bytes left is the
// short stream's I/O error.
void ReadText(Serialiser& s, std::string& text)
{
    int32_t length = 0;
    s.ReadInt(length);
    const size_t position = s.m_file.Tell();
    const size_t left = position < s.m_file.GetSize() ? s.m_file.GetSize() - position : 0;
    if (length < 0 || static_cast<size_t>(length) > left)
        QeSerialisation::ThrowIOError("Read", __LINE__);
    // Bytes in memory (a store value, a card read whole) are copied once, without first
    // clearing a picture's megabytes.
    if (const char* bytes = s.m_file.GetPointerConst())
    {
        text.assign(bytes + position, static_cast<size_t>(length));
        s.m_file.Seek(position + static_cast<size_t>(length));
        return;
    }
    text.resize(static_cast<size_t>(length));
    if (length > 0 && !s.m_file.Read(text.data(), text.size()))
        QeSerialisation::ThrowIOError("Read", __LINE__);
}

void ReadVec(Serialiser& s, glm::vec3& v)
{
    s.ReadFloat(v.x);
    s.ReadFloat(v.y);
    s.ReadFloat(v.z);
}

void ReadQuat(Serialiser& s, glm::quat& q)
{
    s.ReadFloat(q.x);
    s.ReadFloat(q.y);
    s.ReadFloat(q.z);
    s.ReadFloat(q.w);
}

// A JSON document from text; comments are dropped and text after the value fails it.
std::optional<Json::Value> ParseJson(const std::string& text)
{
    // Made once per thread: making a reader costs more than reading a card's settings.
    static thread_local const std::unique_ptr<Json::CharReader> reader = []
    {
        Json::CharReaderBuilder builder;
        builder["failIfExtra"] = true;
        builder["collectComments"] = false;
        return std::unique_ptr<Json::CharReader>(builder.newCharReader());
    }();
    Json::Value value;
    std::string errors;
    if (!JsonText::Parse(*reader, text, value, errors))
        return std::nullopt;
    return value;
}

std::string CompactJson(const Json::Value& value)
{
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, value);
}

// A pose value: the object itself, or the object a string holds; null when it is neither.
Json::Value PoseObject(const Json::Value& json)
{
    if (json.isString())
    {
        std::optional<Json::Value> parsed = ParseJson(json.asString());
        if (parsed && parsed->isObject())
            return *parsed;
        return Json::Value();
    }
    return json.isObject() ? json : Json::Value();
}

// The components of one vector or quaternion: each a number or bool (null and missing
// read 0); false for an object, array or text among them.
bool ReadComponents(const Json::Value& json, const char* const* names, int count, float* out)
{
    if (!json.isObject())
        return false;
    for (int i = 0; i < count; ++i)
    {
        const Json::Value* component =
            json.find(names[i], names[i] + std::char_traits<char>::length(names[i]));
        if (!component || component->isNull())
            out[i] = 0.0f;
        else if (component->isNumeric() || component->isBool())
            out[i] = component->asFloat();
        else
            return false;
    }
    return true;
}

constexpr const char* k_xyzw[] = {"X", "Y", "Z", "W"};

// A missing key leaves out as it is; a key whose value is no vector fails. Make builds the
// value from the count components, in X, Y, Z, W order.
template <int Count, typename Value, typename Make>
bool ReadKey(const Json::Value& object, const char* key, std::optional<Value>& out, Make make)
{
    if (!object.isMember(key))
        return true;
    float v[Count];
    if (!ReadComponents(object[key], k_xyzw, Count, v))
        return false;
    out = make(v);
    return true;
}

bool ReadVecKey(const Json::Value& object, const char* key, std::optional<glm::vec3>& out)
{
    return ReadKey<3>(object, key, out, [](const float* v) { return glm::vec3(v[0], v[1], v[2]); });
}

bool ReadQuatKey(const Json::Value& object, const char* key, std::optional<glm::quat>& out)
{
    return ReadKey<4>(object, key, out,
                      [](const float* v) { return glm::quat(v[3], v[0], v[1], v[2]); });
}

Json::Value VecJson(const glm::vec3& v)
{
    Json::Value out(Json::objectValue);
    out["X"] = static_cast<double>(v.x);
    out["Y"] = static_cast<double>(v.y);
    out["Z"] = static_cast<double>(v.z);
    return out;
}

Json::Value QuatJson(const glm::quat& q)
{
    Json::Value out = VecJson(glm::vec3(q.x, q.y, q.z));
    out["W"] = static_cast<double>(q.w);
    return out;
}

void CopyString(const Json::Value& json, const char* key, std::string& member)
{
    const Json::Value* value = json.find(key, key + std::char_traits<char>::length(key));
    if (value && value->isString())
        member = value->asString();
}

bool Present(const Json::Value& json, const char* key)
{
    const Json::Value* value = json.find(key, key + std::char_traits<char>::length(key));
    return value && !value->isNull();
}
} // namespace

void WriteCardRecord(Qe::FileHandle file, const CardRecord& card)
{
    Serialiser s(std::move(file), true);
    WriteVec(s, card.m_user_position);
    WriteQuat(s, card.m_user_rotation);
    WriteVec(s, card.m_scene_position);
    WriteQuat(s, card.m_scene_rotation);
    WriteVec(s, card.m_scene_scale);
    WriteText(s, card.m_title);
    WriteText(s, card.m_description);
    WriteText(s, card.m_projectName);
    WriteText(s, card.m_shaderSettings);
    WriteText(s, card.m_imageFilename);
    WriteText(s, card.m_imageDataFull);
    WriteText(s, card.m_imageDataThumbnail);
    s.WriteInt(card.m_currentFrame);
    s.WriteBool(card.m_hasPose);
    // A card without a pose is stored without its attached project.
    if (!card.m_hasPose)
        return;
    s.WriteBool(card.m_has_2);
    WriteVec(s, card.m_position_2);
    WriteQuat(s, card.m_rotation_2);
    WriteVec(s, card.m_scale_2);
    WriteText(s, card.m_shaderSettings_2);
    WriteText(s, card.m_projectName_2);
}

void ReadCardRecord(Qe::FileHandle file, CardRecord& card)
{
    Serialiser s(std::move(file), false);
    // Read whole before anything of the caller's record changes.
    CardRecord read;
    ReadVec(s, read.m_user_position);
    ReadQuat(s, read.m_user_rotation);
    ReadVec(s, read.m_scene_position);
    ReadQuat(s, read.m_scene_rotation);
    ReadVec(s, read.m_scene_scale);
    ReadText(s, read.m_title);
    ReadText(s, read.m_description);
    ReadText(s, read.m_projectName);
    ReadText(s, read.m_shaderSettings);
    ReadText(s, read.m_imageFilename);
    ReadText(s, read.m_imageDataFull);
    ReadText(s, read.m_imageDataThumbnail);
    s.ReadInt(read.m_currentFrame);
    s.ReadBool(read.m_hasPose);
    // The attached project is optional: the stream may end here, or flag it absent.
    if (s.m_file.Tell() < s.m_file.GetSize())
    {
        s.ReadBool(read.m_has_2);
        if (read.m_has_2)
        {
            ReadVec(s, read.m_position_2);
            ReadQuat(s, read.m_rotation_2);
            ReadVec(s, read.m_scale_2);
            ReadText(s, read.m_shaderSettings_2);
            ReadText(s, read.m_projectName_2);
        }
    }
    card = std::move(read);
}

void CardRecord::FromJson(Json::Value json)
{
    // JsonCpp's styled form; the writer is made once, as making one costs more than a card.
    static thread_local const std::unique_ptr<Json::StreamWriter> styled(
        Json::StreamWriterBuilder().newStreamWriter());
    std::ostringstream text;
    styled->write(json, &text);
    text << "\n\n";
    const std::string printed = text.str();
    std::fwrite(printed.data(), 1, printed.size(), stdout);
    if (!json.isObject())
    {
        m_hasPose = false;
        return;
    }
    CopyString(json, "title", m_title);
    CopyString(json, "description", m_description);
    CopyString(json, "name", m_projectName);
    bool hasPose = false;
    if (Present(json, "pose"))
        hasPose = PoseFromJson(json["pose"]);
    if (Present(json, "sceneSpec"))
        hasPose = PoseFromJson(json["sceneSpec"]);
    if (Present(json, "scenePose"))
        ScenePoseFromJson(json["scenePose"]);
    if (Present(json, "satelliteData"))
    {
        const Json::Value& satellite = json["satelliteData"];
        m_shaderSettings = satellite.isString() ? satellite.asString() : CompactJson(satellite);
    }
    if (Present(json, "frame"))
    {
        const Json::Value& frame = json["frame"];
        if (frame.isInt())
            m_currentFrame = frame.asInt();
    }
    m_hasPose = hasPose;
}

bool CardRecord::PoseFromJson(const Json::Value& json)
{
    const Json::Value pose = PoseObject(json);
    if (!pose.isObject())
        return false;
    std::optional<glm::vec3> position;
    std::optional<glm::quat> rotation;
    if (!ReadVecKey(pose, "position", position) || !ReadQuatKey(pose, "rotation", rotation))
        return false;
    if (position)
        m_user_position = *position;
    if (rotation)
        m_user_rotation = *rotation;
    return position || rotation;
}

void CardRecord::ScenePoseFromJson(const Json::Value& json)
{
    const Json::Value pose = PoseObject(json);
    if (!pose.isObject())
        return;
    std::optional<glm::vec3> position;
    std::optional<glm::quat> rotation;
    std::optional<glm::vec3> scale;
    if (!ReadVecKey(pose, "position", position) || !ReadQuatKey(pose, "rotation", rotation) ||
        !ReadVecKey(pose, "scale", scale))
        return;
    if (position)
        m_scene_position = *position;
    if (rotation)
        m_scene_rotation = *rotation;
    if (scale)
        m_scene_scale = *scale;
}

Json::Value CardRecord::ToJson() const
{
    Json::Value out(Json::objectValue);
    out["title"] = m_title;
    out["description"] = m_description;
    Json::Value& pose = out["pose"];
    pose["position"] = VecJson(m_user_position);
    pose["rotation"] = QuatJson(m_user_rotation);
    Json::Value& scenePose = out["scenePose"];
    scenePose["position"] = VecJson(m_scene_position);
    scenePose["rotation"] = QuatJson(m_scene_rotation);
    scenePose["scale"] = VecJson(m_scene_scale);
    if (m_shaderSettings.empty())
    {
        out["satelliteData"] = "";
    }
    else
    {
        std::optional<Json::Value> parsed = ParseJson(m_shaderSettings);
        out["satelliteData"] = parsed ? *parsed : Json::Value(m_shaderSettings);
    }
    out["name"] = m_projectName;
    out["frame"] = m_currentFrame;
    return out;
}

namespace
{
// A card document from host text; null when the text is no JSON.
Json::Value CardJson(const std::string& text)
{
    Json::Value value;
    std::string errors;
    if (!JsonText::Parse(text, value, errors))
        return Json::Value();
    return value;
}
} // namespace

std::string CardRecord::ToJsonText() const
{
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, ToJson());
}

void CardRecord::FromJsonText(const std::string& text)
{
    FromJson(CardJson(text));
}

bool CardRecord::PoseFromJsonText(const std::string& text)
{
    return PoseFromJson(CardJson(text));
}

void CardRecord::ScenePoseFromJsonText(const std::string& text)
{
    ScenePoseFromJson(CardJson(text));
}
