#include "foundation/swcmanager/files/SkeletonImport.h"

#include "foundation/swcmanager/files/HOCReader.h"
#include "foundation/swcmanager/files/SWCRows.h"
#include "foundation/swcmanager/files/SkeletonRecords.h"
#include "foundation/swcmanager/files/SkeletonText.h"
#include "logging/Print.h"
#include "projectfileio/DBHelpers.h"
#include "qeframework/qefilesystem/FileSystem.h"

#include <cmath>
#include <limits>

namespace SkeletonFiles
{
namespace
{
using Frame = ProjectIO::CoordinateFrame;

// A vertex of a file in the frame's own modes, as it is stored.
SWCP::Vertex Stored(const SWCP::Vertex& v, const Frame& frame,
                    const glm::vec3& offset = glm::vec3(0.0f))
{
    const glm::vec3 p = frame.FromCustomFrame(
        glm::vec3(float(v.x), float(v.y), float(v.z)) + offset, Frame::Center, Frame::Voxels);
    SWCP::Vertex stored(v.id, v.type, double(p.x), double(p.y), double(p.z),
                        frame.FromCustomFrame(v.radius, Frame::Voxels));
    return stored;
}

bool IsFinite(const SWCP::Vertex& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) &&
           std::isfinite(v.radius);
}

void WarnMissingParents(const std::filesystem::path& path, size_t missing)
{
    if (missing > 0)
        VE_LOG_WARNING("%zu rows of the skeleton file %s name a parent the file does not hold; "
                       "they are imported as roots.",
                       missing, path.string().c_str());
}

Ve::Result<SWCRows> ReadRowsOf(const std::filesystem::path& path)
{
    ImportText text;
    if (Ve::Status opened = text.Open(path); !opened)
        return Ve::Status::Error(FileReason("The SWC file", path, opened.Reason()));
    Ve::Result<SWCRows> rows = ReadSWCRows(text.Text());
    if (!rows)
        return Ve::Status::Error(FileReason("The SWC file", path, rows.Reason()));
    WarnMissingParents(path, rows->missingParents);
    return rows;
}
} // namespace

glm::vec3 SkeletonVoxelSize(const ProjectIO::DBAccessor& db)
{
    glm::vec3 size = ReadDBVec3(db, "voxelSize", glm::vec3(1.0f));
    // A size of 0 or one that is not a number would turn every coordinate into an
    // infinity or into 0.
    for (int axis = 0; axis < 3; ++axis)
        if (!std::isfinite(size[axis]) || size[axis] == 0.0f)
        {
            VE_LOG_WARNING("The project's voxel size (%g, %g, %g) is unusable; the skeleton "
                           "takes 1 on that axis.",
                           double(size.x), double(size.y), double(size.z));
            size[axis] = 1.0f;
        }
    return size;
}

Ve::Status ImportSWCFiles(ProjectIO::DBAccessor& db,
                          const std::vector<std::filesystem::path>& paths, const Frame& frame)
{
    SkeletonRecords records(db);
    // The largest id stored so far, past which the next file's ids are moved.
    int64_t largest = 0;
    size_t vertices = 0;
    for (size_t f = 0; f < paths.size(); ++f)
    {
        Ve::Result<SWCRows> rows = ReadRowsOf(paths[f]);
        if (!rows)
            return rows.GetStatus();
        int64_t offset = 0;
        if (f > 0 && (__builtin_sub_overflow(largest + 1, rows->smallestId, &offset) ||
                      __builtin_add_overflow(rows->largestId, offset, &largest)))
            return Ve::Status::Error(FileReason(
                "The SWC file", paths[f], "its ids do not fit after those of the files before it"));
        if (f == 0)
            largest = rows->largestId;
        for (SWCP::Vertex v : rows->vertices)
        {
            v.id += offset;
            records.AddVertex(Stored(v, frame, rows->offset));
        }
        for (const SWCP::Edge& e : rows->edges)
            records.AddEdge(SWCP::Edge(e.idParent + offset, e.idChild + offset));
        vertices += rows->vertices.size();
    }
    if (Ve::Status written = records.Replace(db); !written)
        return written;
    Print(LogLevel::Info, "Imported %zu skeleton vertices from %zu SWC files.", vertices,
          paths.size());
    return Ve::Status::Ok();
}

Ve::Status ImportVaa3DFile(ProjectIO::DBAccessor& db, const std::filesystem::path& path,
                           const glm::vec3& extent)
{
    Ve::Result<SWCRows> rows = ReadRowsOf(path);
    if (!rows)
        return rows.GetStatus();
    if (!std::isfinite(extent.x) || !std::isfinite(extent.y) || !std::isfinite(extent.z))
        return Ve::Status::Error("The Vaa3D import needs a finite image extent");
    const glm::vec3 v = SkeletonVoxelSize(db);
    const float mean = (v.x + v.y + v.z) * 0.33333334f;
    SkeletonRecords records(db);
    for (const SWCP::Vertex& row : rows->vertices)
    {
        const SWCP::Vertex stored(row.id, row.type, double(float(row.x) / v.x - extent.x * 0.5f),
                                  double(extent.y * 0.5f - float(row.y) / v.y),
                                  double(float(row.z) / v.z - extent.z * 0.5f), row.radius / mean);
        records.AddVertex(stored);
    }
    for (const SWCP::Edge& e : rows->edges)
        records.AddEdge(e);
    if (Ve::Status written = records.Replace(db); !written)
        return written;
    Print(LogLevel::Info, "Imported %zu skeleton vertices from the Vaa3D file %s.",
          rows->vertices.size(), path.string().c_str());
    return Ve::Status::Ok();
}

Ve::Status ImportHOCFiles(ProjectIO::DBAccessor& db,
                          const std::vector<std::filesystem::path>& paths, const Frame& frame)
{
    SWCP::Graph graph;
    HOCReader reader(graph);
    if (Ve::Status read = reader.Read(paths); !read)
        return read;
    SkeletonRecords records(db);
    for (const SWCP::Vertex& v : graph.vertices)
        records.AddVertex(Stored(v, frame));
    for (const SWCP::Edge& e : graph.edges)
        records.AddEdge(e);
    for (const auto& [id, section] : reader.GetSectionMapping())
        records.AddSectionMapping(id, section);
    if (Ve::Status written = records.Replace(db); !written)
        return written;
    Print(LogLevel::Info, "Imported %zu skeleton vertices in %zu sections from %zu HOC files.",
          graph.vertices.size(), reader.GetSections().size(), paths.size());
    return Ve::Status::Ok();
}

Ve::Status ImportGraph(ProjectIO::DBAccessor& db, const SWCP::Graph& graph, const Frame& frame)
{
    SkeletonRecords records(db);
    for (const SWCP::Vertex& v : graph.vertices)
    {
        const SWCP::Vertex stored = Stored(v, frame);
        if (!IsFinite(v) || !IsFinite(stored))
            return Ve::Status::Error("The skeleton graph's vertex " + std::to_string(v.id) +
                                     " has a position or radius that is not a number");
        records.AddVertex(stored);
    }
    for (const SWCP::Edge& e : graph.edges)
        records.AddEdge(e);
    return records.Add(db);
}

void DeleteProofreadingFile(const std::string& projectName)
{
    const std::filesystem::path name(projectName + "_proofread.json");
    if (projectName.find_first_of("/\\") != std::string::npos || projectName == "." ||
        projectName == ".." || name.filename() != name)
    {
        VE_LOG_WARNING("The project name \"%s\" is no file name; no proof-reading file is deleted.",
                       projectName.c_str());
        return;
    }
    try
    {
        Qe::FileSystem::Delete(name, Qe::Location::LocalAppData);
    }
    catch (const std::exception& e)
    {
        VE_LOG_WARNING("The proof-reading file %s could not be deleted: %s", name.string().c_str(),
                       e.what());
    }
}
} // namespace SkeletonFiles
