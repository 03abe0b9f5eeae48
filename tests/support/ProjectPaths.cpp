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

const std::filesystem::path& DataArchive()
{
    static const std::filesystem::path path(VE_DATA_ARCHIVE_PATH);
    return path;
}

const std::filesystem::path& TlsProbeLibrary()
{
    static const std::filesystem::path path(VE_TLS_PROBE_PATH);
    return path;
}
} // namespace VeTest
