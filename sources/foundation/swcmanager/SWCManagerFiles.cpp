#include "foundation/swcmanager/SWCManager.h"

#include "foundation/swcmanager/SkeletonImports.h"
#include "foundation/swcmanager/files/DizodEziruReader.h"
#include "foundation/swcmanager/files/SkeletonImport.h"
#include "foundation/swcmanager/files/SkeletonText.h"
#include "foundation/swcmanager/files/VoltageSeries.h"
#include "foundation/swcmanager/tracing/ProofreadingFile.h"
#include "logging/Print.h"
#include "qeframework/qefilesystem/FileSystem.h"

#include <algorithm>
#include <limits>

namespace SkeletonImports
{
namespace
{
// Logs a failure; after a success deletes the proof-reading file of `projectName` (when
// given) and has the managers of the store load what was written.
bool Finish(const Ve::Status& imported, const ProjectIO::DBAccessor& db,
            const std::string* projectName)
{
    if (!imported)
    {
        VE_LOG_ERROR("The skeleton import failed, the project keeps its skeleton: %s",
                     imported.Reason().c_str());
        return false;
    }
    if (projectName)
    {
        SkeletonFiles::DeleteProofreadingFile(*projectName);
        // And the file proof-reading keeps for this store's skeleton.
        const Ve::Result<std::filesystem::path> own =
            SkeletonTracing::ProofreadingFileName(*projectName, db.GetFolder());
        try
        {
            if (own)
                Qe::FileSystem::Delete(*own, Qe::Location::LocalAppData);
        }
        catch (const std::exception& e)
        {
            VE_LOG_WARNING("The proof-reading file %s could not be deleted: %s",
                           own->string().c_str(), e.what());
        }
    }
    SWCManager::ReloadSkeletons(db);
    return true;
}
} // namespace

bool IngestSWCs(ProjectIO::DBAccessor& db, const std::vector<std::filesystem::path>& paths,
                const std::string& projectName, const ProjectIO::CoordinateFrame& frame)
{
    return Finish(SkeletonFiles::ImportSWCFiles(db, paths, frame), db, &projectName);
}

bool IngestSWCFromVaa3D(ProjectIO::DBAccessor& db, const std::filesystem::path& path,
                        const glm::vec3& extent, const std::string& projectName)
{
    return Finish(SkeletonFiles::ImportVaa3DFile(db, path, extent), db, &projectName);
}

bool IngestSWCGraph(ProjectIO::DBAccessor& db, const SWCP::Graph& graph,
                    const ProjectIO::CoordinateFrame& frame)
{
    return Finish(SkeletonFiles::ImportGraph(db, graph, frame), db, nullptr);
}

bool IngestHOCs(ProjectIO::DBAccessor& db, const std::vector<std::filesystem::path>& paths,
                const ProjectIO::CoordinateFrame& frame)
{
    return Finish(SkeletonFiles::ImportHOCFiles(db, paths, frame), db, nullptr);
}
} // namespace SkeletonImports

bool SWCManager::IngestSWCs(const std::vector<std::filesystem::path>& paths,
                            const std::string& projectName, const ProjectIO::CoordinateFrame& frame)
{
    return SkeletonImports::IngestSWCs(m_db, paths, projectName, frame);
}

bool SWCManager::IngestSWCFromVaa3D(const std::filesystem::path& path, const glm::vec3& extent,
                                    const std::string& projectName)
{
    return SkeletonImports::IngestSWCFromVaa3D(m_db, path, extent, projectName);
}

bool SWCManager::IngestSWCGraph(const SWCP::Graph& graph, const ProjectIO::CoordinateFrame& frame)
{
    return SkeletonImports::IngestSWCGraph(m_db, graph, frame);
}

bool SWCManager::IngestHOCs(const std::vector<std::filesystem::path>& paths, const std::string&,
                            const ProjectIO::CoordinateFrame& frame)
{
    return SkeletonImports::IngestHOCs(m_db, paths, frame);
}

bool SWCManager::ImportDragAndDroppedDizodEziruJSON(const std::string& path)
{
    SkeletonFiles::ImportText text;
    Ve::Status opened = text.Open(path);
    Ve::Result<SWCP::Graph> read =
        opened ? SkeletonFiles::ReadDizodEziruJSON(text.Text()) : Ve::Result<SWCP::Graph>(opened);
    if (!read)
    {
        VE_LOG_ERROR("%s",
                     SkeletonFiles::FileReason("The DizodEziru file", path, read.Reason()).c_str());
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_graph.vertices = std::move(read->vertices);
        m_graph.edges = std::move(read->edges);
        // The store still holds the former skeleton's records: new points stay above them.
        m_largestUnloadedId = std::max(m_largestUnloadedId, m_largestId);
        RebuildIndexes();
    }
    RecomputeComponents();
    return true;
}

bool SWCManager::ImportVoltageData(const std::filesystem::path& folder)
{
    SkeletonFiles::VoltageSeries series;
    series.lines = m_voltageData.lines;
    if (Ve::Status read = SkeletonFiles::ReadVoltageFolder(folder, series); !read)
    {
        VE_LOG_ERROR("%s", read.Reason().c_str());
        return false;
    }
    m_voltageData.lines = std::move(series.lines);
    m_voltageData.minimum = series.minimum;
    m_voltageData.maximum = series.maximum;
    m_hasVoltageData = true;
    return true;
}
