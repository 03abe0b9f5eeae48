#include "foundation/swcmanager/SWCManager.h"

#include "capture/CallbackCaptureReciever.h"
#include "capture/CaptureManager.h"
#include "capture/saveimage/SaveImage.h"
#include "foundation/swcmanager/detail/SkeletonTextFiles.h"
#include "foundation/swcmanager/tracing/ShollTable.h"
#include "logging/Print.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "taskmanager/TaskManager.h"

#include <algorithm>
#include <cmath>
#include <memory>

void SWCManager::SetShollOrigin(int64_t id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_shollOrigin = id;
}

SWCP::Vertex SWCManager::GetShollOrigin() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int32_t at = m_vertexIndex.Find(m_shollOrigin);
    return at < 0 ? SWCP::Vertex() : m_graph.vertices[size_t(at)];
}

void SWCManager::SetShollRadius(float radius)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int32_t origin = m_vertexIndex.Find(m_shollOrigin);
    const int64_t component = origin >= 0 ? m_componentOf[size_t(origin)] : 0;
    float largest = 0.0f;
    if (component > 0)
    {
        const glm::vec3 centre = Position(m_graph.vertices[size_t(origin)]);
        const MemberList& members = m_componentMembers[size_t(component)];
        for (size_t slot = 0; slot < members.ids.size(); ++slot)
        {
            const int64_t id = members.ids[slot];
            if (IsLiveMember(component, slot, id))
                largest = std::max(
                    largest,
                    SkeletonTracing::ShollDistance(
                        Position(m_graph.vertices[size_t(m_vertexIndex.Find(id))]), centre));
        }
    }
    const SkeletonTracing::ShollShells shells =
        component > 0 ? SkeletonTracing::ShellsFor(largest, radius)
                      : SkeletonTracing::ShollShells{std::isfinite(radius) ? radius : 0.0f, 0};
    if (!std::isfinite(radius))
        VE_LOG_WARNING("The Sholl shell spacing %g is not a finite number; no shells are drawn.",
                       double(radius));
    else if (radius > 0.0f && shells.radius == 0.0f)
        VE_LOG_WARNING("A Sholl shell spacing of %g needs more than %d shells to reach %g; no "
                       "shells are drawn.",
                       double(radius), SkeletonTracing::kMaxShollShells, double(largest));
    m_shollRadius = shells.radius;
    m_shollShellCount = shells.count;
}

void SWCManager::ComputeShollAnalysis(std::string units, CaptureManager* capture)
{
    std::unique_ptr<SkeletonTracing::ShollTable> table;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const int32_t origin = m_vertexIndex.Find(m_shollOrigin);
        const int64_t component = origin >= 0 ? m_componentOf[size_t(origin)] : 0;
        if (component == 0)
        {
            Print(LogLevel::Info,
                  "The Sholl origin %lld is in no skeleton component; there is "
                  "nothing to analyse.",
                  (long long)m_shollOrigin);
            return;
        }
        if (m_shollShellCount <= 0)
            Print(LogLevel::Info, "No Sholl shells are set (spacing %g); the table has no rows.",
                  double(m_shollRadius));
        table = std::make_unique<SkeletonTracing::ShollTable>(
            Position(m_graph.vertices[size_t(origin)]), m_shollRadius, m_shollShellCount);
        for (const auto& [child, parent] : m_segments)
            if (m_componentOf[size_t(parent)] == component)
                table->AddEdge(Position(m_graph.vertices[size_t(parent)]),
                               Position(m_graph.vertices[size_t(child)]));
    }
    const std::string base = "sholl_" + Qe::FileSystem::GenDateTimeSecStr();
    const Ve::Status written =
        SkeletonTextFiles::Write(base + ".csv", Qe::Location::Documents, table->Csv(units));
    if (!written)
    {
        VE_LOG_ERROR("The Sholl table could not be written: %s", written.Reason().c_str());
        return;
    }
    if (!capture)
        return;
    // One shot: the first frame switches the capture off and is saved off the render thread.
    capture->SetReciever(std::make_shared<CallbackCaptureReciever>(
        glm::ivec2(1024, 1024), false,
        [capture, base](const Raster& frame)
        {
            if (!capture->GetIsThumbnailCapture())
                return;
            capture->SetIsThumbnailCapture(false);
            Raster copy = Raster::ConstructEmpty(frame);
            copy.Place(frame, glm::ivec3(0));
            TaskManager::GetInstance().AddPriorityTask(TaskManager::Task(
                [copy, base]
                {
                    WritePngFile(Resize(copy, glm::ivec2(1024, 1024)), base + ".png",
                                 Qe::Location::Documents, true);
                }));
        }));
    capture->SetIsThumbnailCapture(true);
}
