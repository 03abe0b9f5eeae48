#include "support/ProjectPaths.h"

namespace VeTest
{
const std::filesystem::path& ProjectDir()
{
    static const std::filesystem::path dir(VE_PROJECT_ROOT);
    return dir;
}

const std::filesystem::path& GeneratedDataDir()
{
    static const std::filesystem::path dir(VE_GENERATED_DATA_ROOT);
    return dir;
}
} // namespace VeTest
