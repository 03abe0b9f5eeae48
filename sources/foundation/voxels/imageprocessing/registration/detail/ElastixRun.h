#pragma once
#include "common/Result.h"

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

// The registration program (Debian's `elastix`) run as a helper process.
namespace RegistrationDetail
{
// The three parameter maps the registration runs by default, in order: translation,
// affine, then B-spline, each over four resolutions. Every map is the text of one
// parameter file; its result image is written as float MetaImage so that the
// registered samples come back unrounded.
std::vector<std::string> DefaultParameterMaps();

// Registers the moving volume file to the fixed one with the default maps in `folder`
// (private to this run; the parameter files, the program's log and result go there)
// and returns the registered moving volume's file. The program is looked up on PATH.
// The reason of a failure quotes the program's own error lines.
Ve::Result<std::filesystem::path> RunElastix(const std::filesystem::path& fixed,
                                             const std::filesystem::path& moving,
                                             const std::filesystem::path& folder,
                                             const std::atomic<bool>* stop = nullptr);
} // namespace RegistrationDetail
