#pragma once
#include <glm/vec3.hpp>
#include <string>

// The key names of the label records under the current experiment, shared by the manager,
// its loading and its CSV import.
namespace LabelKeys
{
inline constexpr const char* kTextPrefix = "labels::";
inline constexpr const char* kOldInstancePrefix = "labelInstances::";
inline constexpr const char* kInstancePrefix = "labelInstancesScaled::";
// The scale of labels converted from the older records, which had none.
inline constexpr float kConvertedScale = 0.0005f;

// The text as it stands in a key. A text is followed by a number in every key, so a text
// that is empty or ends in a digit, a point, a minus sign or the separator "_" gets a
// closing "_": "A1" at x 2 and "A" at x 12 would otherwise both give "A12.000000...". A
// text longer than 512 bytes is cut there (at a character boundary) and closed with "~" and
// the 64-bit hash of the whole text, so that every key stays within the store's limit;
// the record's value keeps the whole text.
std::string KeyText(const std::string& text);
// The text cut as KeyText cuts it, without the closing "_" (for keys where no number
// follows the text).
std::string ShortenedText(const std::string& text);
// text + X + "_" + Y + "_" + Z + "_scale:" + S, each number with "%f" (divided by the
// voxel size: what the record stores); the text as KeyText gives it.
std::string InstanceName(const std::string& text, const glm::vec3& stored, float scale);
// The same with the text exactly as given, as records of earlier versions were keyed.
std::string UnseparatedInstanceName(const std::string& text, const glm::vec3& stored, float scale);
// "%f" of the value.
std::string Number(float value);
// The UTC time in the form 2021-03-04T05:06:07Z.
std::string Timestamp();
bool IsValidUtf8(const std::string& text);
} // namespace LabelKeys
