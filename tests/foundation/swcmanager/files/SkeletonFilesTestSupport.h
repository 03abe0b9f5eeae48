#pragma once
// Files and a project store of one test, for the skeleton files' tests.
#include "foundation/swcmanager/graph/SWCGraph.h"
#include "foundation/swcmanager/graph/SWCRecordCodec.h"
#include "projectfileio/DBAccessor.h"
#include "support/ConfigSandbox.h"
#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace SkeletonFilesTest
{
class Folder
{
public:
    // Writes `text` to the file `name` of the folder; its path.
    std::filesystem::path Write(const std::string& name, const std::string& text) const
    {
        const std::filesystem::path path = m_folder.Path() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string Read(const std::filesystem::path& path) const
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path operator/(const std::string& name) const
    {
        return m_folder.Path() / name;
    }
    const std::filesystem::path& Path() const { return m_folder.Path(); }

private:
    VeTest::TempDir m_folder;
};

// A metadata store in a folder of its own, with the shipped settings.
class Store : public Folder
{
    VeTest::ConfigSandbox m_config;

public:
    Store()
    {
        db = ProjectIO::DBAccessor::Open(Path() / "meta", true);
        EXPECT_TRUE(db.IsOpen());
    }
    // Every record under experiment::prefix, by its name after the prefix.
    std::map<std::string, std::string> Records(const std::string& prefix,
                                               const std::string& experiment = "default") const
    {
        std::map<std::string, std::string> records;
        const std::string full = experiment + "::" + prefix;
        for (ProjectIO::DBIterator it = db.Seek(full); it.Valid(); it.Next())
            records[it.GetKey().substr(full.size())] = it.GetValue();
        return records;
    }
    // The stored vertices by id.
    std::map<int64_t, SWCP::Vertex> Vertices() const
    {
        std::map<int64_t, SWCP::Vertex> vertices;
        for (const auto& [name, value] : Records("swcVertices::"))
        {
            SWCP::Vertex v;
            EXPECT_TRUE(SWCP::DecodeVertexRecord(value.data(), value.size(), v)) << name;
            EXPECT_EQ(name, std::to_string(v.id));
            vertices[v.id] = v;
        }
        return vertices;
    }
    // The stored edges as "parent-child" names.
    std::vector<std::string> Edges() const
    {
        std::vector<std::string> edges;
        for (const auto& [name, value] : Records("edge::"))
            edges.push_back(name);
        return edges;
    }

    ProjectIO::DBAccessor db;
};
} // namespace SkeletonFilesTest
