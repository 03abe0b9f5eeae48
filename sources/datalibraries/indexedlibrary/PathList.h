#pragma once
#include <filesystem>
#include <vector>

// Library paths as the folder catalogues hand them out; the host sees them under this name.
using PathList = std::vector<std::filesystem::path>;
