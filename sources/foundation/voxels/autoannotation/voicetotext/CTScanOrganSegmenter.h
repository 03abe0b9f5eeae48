#pragma once
#include "common/VeApi.h"

#include <filesystem>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

// Hands a CT project to the outside script "generateTotalSegmentatorMask.py" (runner
// folder "totalSegmentatorRunner" of the installation's python folder) through the
// outside script runner, with the project's orientation and intensity calibration as
// arguments. No runner ships here, so every request ends with the notification
// "Inference failed" and false; nothing is written to the project.
class VE_API CTScanOrganSegmenter
{
public:
    // `path` is the project container (.veg), `affine` its NIfTI orientation matrix and
    // `calibration` its DICOM (bias, scale, bits per sample, stored bias).
    bool CreateTotalSegmentatorMask(const std::filesystem::path& path, const glm::mat4& affine,
                                    const glm::vec4& calibration);
};
