#pragma once
#include "common/VeApi.h"
#include "qeframework/qefilesystem/file/FileHandle.h"

#include <json/value.h>

#include <cstdint>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <map>
#include <string>

// One saved view of the scene: where the user stood and how the world was turned, where
// the current project and the attached one stood in the room, the frame and render
// settings shown, a title, a description and a picture. A plain value; strings are byte
// strings, quaternions are stored x, y, z, w.
//
// Its byte form (WriteCardRecord/ReadCardRecord) is the card store's value and a card
// file; its JSON form (ToJson/FromJson) is what hosts pass in and out.
//
//   CardRecord card;
//   card.m_title = "Overview";
//   Json::Value document = card.ToJson();
//   CardRecord back;
//   back.FromJson(document);
struct VE_API CardRecord
{
    CardRecord() = default;

    glm::vec3 m_user_position{0.0f};
    glm::quat m_user_rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 m_scene_position{0.0f};
    glm::quat m_scene_rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 m_scene_scale{1.0f};
    glm::vec3 m_position_2{0.0f};
    glm::quat m_rotation_2{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 m_scale_2{1.0f};
    std::string m_title;
    std::string m_description;
    std::string m_projectName;
    std::string m_projectName_2;
    // Render-scheme settings as JSON text.
    std::string m_shaderSettings;
    std::string m_shaderSettings_2;
    std::string m_imageFilename;
    // The picture's PNG bytes in padded standard base64, and its thumbnail.
    std::string m_imageDataFull;
    std::string m_imageDataThumbnail;
    int32_t m_currentFrame = -1;
    bool m_hasPose = false;
    bool m_has_2 = false;

    bool operator==(const CardRecord&) const = default;

    // Fills the record from a card document (written to standard output first). A
    // non-object only clears m_hasPose. Keys missing, null or of a type that does not fit
    // leave their members as they are; a "satelliteData" that is not a string is kept as
    // its JSON text.
    VE_INTERNAL void FromJson(Json::Value json);
    // The user pose from an object or from a string holding one: "position" and
    // "rotation", each component X, Y, Z (, W) a number (missing reads 0). False, with
    // nothing changed, when neither is given or the value cannot be read whole.
    VE_INTERNAL bool PoseFromJson(const Json::Value& json);
    // The current project's pose: "position", "rotation", "scale", as PoseFromJson reads
    // them; nothing changes when the value cannot be read whole.
    VE_INTERNAL void ScenePoseFromJson(const Json::Value& json);
    // "title", "description", "pose", "scenePose", "satelliteData" (the settings parsed,
    // or their text when they do not parse; "" when empty), "name", "frame".
    VE_INTERNAL Json::Value ToJson() const;

    // The four above as the hosts have them: the document as compact text, and host text
    // read as the document (text that is no JSON reads as null).
    std::string ToJsonText() const;
    void FromJsonText(const std::string& text);
    bool PoseFromJsonText(const std::string& text);
    void ScenePoseFromJsonText(const std::string& text);
};

// Appends the card's bytes at the file's position: the poses, texts, frame and pose flag,
// then, only when the card has a pose, the attached project.
VE_API void WriteCardRecord(Qe::FileHandle file, const CardRecord& card);
// Reads a card at the file's position. A stream that ends before the pose flag throws
// std::runtime_error and leaves the card as it was; the attached project is read only
// when present and flagged, and whatever follows an unflagged one is ignored.
VE_API void ReadCardRecord(Qe::FileHandle file, CardRecord& card);

// A project's cards by card id, in id order.
using ProjectCards = std::map<std::string, CardRecord>;
