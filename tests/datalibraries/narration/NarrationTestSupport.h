#pragma once
#include "datalibraries/indexedlibrary/LibraryTestSupport.h"
#include "datalibraries/narration/NarrationFile.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "statesync/WorldStateRecord.h"
#include "support/ProjectPaths.h"
#include "support/PythonFixtures.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

namespace NarrationTest
{
namespace fs = std::filesystem;
using namespace LibraryTest;

inline Qe::FileHandle MemoryOf(const std::string& bytes)
{
    Qe::FileHandle file(std::make_unique<MemoryFileAppenable>(), "");
    file.Write(bytes.data(), bytes.size());
    file.Seek(0);
    return file;
}

inline std::string BytesOf(const Qe::FileHandle& file)
{
    std::string bytes(file.GetSize(), '\0');
    file.Seek(0);
    file.Read(bytes.data(), bytes.size());
    return bytes;
}

// The record of a reset world state, as the engine writes it.
inline std::string DefaultWorldStateRecord()
{
    StateSync::WorldState state;
    state.Reset();
    Qe::FileHandle file(std::make_unique<MemoryFileAppenable>(), "");
    QeSerialisation::Write(file, state);
    return BytesOf(file);
}

// The fixtures a script writes (narration_fixtures.py unless named), over the engine's
// world-state record.
class Fixtures
{
public:
    // The script lies in the test program's source folder.
    explicit Fixtures(const std::string& script = "narration_fixtures.py")
        : m_record(WriteRecord()), m_env("VE_WORLD_STATE_RECORD", (m_dir / "record.bin").c_str()),
          m_python((VE_TEST_SOURCE_DIR / script).string())
    {
    }
    bool Written() const { return m_python.Written(); }
    std::string Bytes(const std::string& name) const { return ReadFile(m_python.Path() / name); }
    fs::path Path(const std::string& name) const { return m_python.Path() / name; }
    const std::string& Record() const { return m_record; }

private:
    std::string WriteRecord()
    {
        const std::string record = DefaultWorldStateRecord();
        WriteFile(m_dir / "record.bin", record);
        return record;
    }
    VeTest::TempDir m_dir;
    std::string m_record;
    ScopedEnv m_env;
    VeTest::PythonFixtures m_python;
};
} // namespace NarrationTest
