#pragma once
#include <filesystem>
#include <glm/vec3.hpp>
#include <string>
#include <string_view>

namespace MaskExport
{
// Why `bytes` are not a whole mask file (magic, header, trailer and index place), or
// empty when they are.
std::string MaskFileDamage(std::string_view bytes);

// Why the mask file at `path` cannot be read as the mask of a project of that geometry
// (damaged, or written for another block size, frame count or height), or empty when it
// can. A missing file is not a mismatch: it holds no labels.
std::string MaskFileMismatch(const std::filesystem::path& path, const glm::ivec3& blockSize,
                             int frameCount, int pyramidHeight);
} // namespace MaskExport
