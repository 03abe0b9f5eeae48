#include "foundation/swcmanager/SWCManager.h"

#include "foundation/swcmanager/files/HOCWriter.h"
#include "foundation/swcmanager/files/SkeletonExportRows.h"
#include "foundation/swcmanager/files/SkeletonExportText.h"
#include "logging/Print.h"

#include <algorithm>

namespace
{
using Frame = ProjectIO::CoordinateFrame;

// A component's rows: vertex positions in walk order with the number of the row each
// hangs from.
struct WalkRow
{
    int32_t position;
    int64_t parent;
};

// The depth-first walk that numbers a tree's rows (the order of CollectSubtree): from
// each vertex its neighbours in adjacency order, each reached one appended and walked
// before the next; `marks` holds `stamp` for every vertex reached by this export.
void WalkRows(const std::vector<std::vector<int32_t>>& adjacency, std::vector<uint32_t>& marks,
              uint32_t stamp, int32_t start, std::vector<WalkRow>& rows)
{
    struct Step
    {
        int32_t position;
        int64_t row;
        uint32_t next;
    };
    marks[size_t(start)] = stamp;
    rows.push_back({start, -1});
    std::vector<Step> stack{{start, int64_t(rows.size()), 0}};
    while (!stack.empty())
    {
        Step& step = stack.back();
        const std::vector<int32_t>& neighbours = adjacency[size_t(step.position)];
        if (step.next >= neighbours.size())
        {
            stack.pop_back();
            continue;
        }
        const int32_t at = neighbours[step.next++];
        if (marks[size_t(at)] == stamp)
            continue;
        marks[size_t(at)] = stamp;
        rows.push_back({at, step.row});
        stack.push_back({at, int64_t(rows.size()), 0});
    }
}

glm::vec3 Exported(const SWCP::Vertex& v, const Frame& frame)
{
    return frame.ToCustomFrame(glm::vec3(float(v.x), float(v.y), float(v.z)), Frame::Center,
                               Frame::PhysicalUnits);
}

bool Written(const Ve::Status& written, const char* what)
{
    if (!written)
        VE_LOG_ERROR("The skeleton's %s export failed: %s", what, written.Reason().c_str());
    return bool(written);
}

// One numbered file of an SWC or CSV export; a file that cannot be created is logged with
// the name given (the numbered one for SWC, the path passed in for CSV).
bool WrittenNumbered(const std::filesystem::path& file, std::string_view text,
                     const std::string& shownName, const char* what)
{
    bool created = false;
    const Ve::Status written = SkeletonFiles::WriteTextFile(file, text, &created);
    if (!written && !created)
    {
        VE_LOG_ERROR("Error cannot open file: %s\n", shownName.c_str());
        return false;
    }
    return Written(written, what);
}

bool HasPath(const std::filesystem::path& path, const char* what)
{
    if (path.empty())
        VE_LOG_ERROR("The skeleton's %s export has no file to write", what);
    return !path.empty();
}
} // namespace

std::vector<std::vector<SkeletonFiles::ExportRow>>
SWCManager::ExportTrees(const ProjectIO::CoordinateFrame& frame,
                        std::map<int64_t, int64_t>* numbering)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::vector<SkeletonFiles::ExportRow>> trees;
    const uint32_t stamp = NextWalkStamp();
    std::vector<WalkRow> rows;
    for (size_t c = 1; c < m_componentMembers.size(); ++c)
    {
        const MemberList& list = m_componentMembers[c];
        int32_t first = -1;
        for (size_t slot = 0; slot < list.ids.size() && first < 0; ++slot)
            if (IsLiveMember(int64_t(c), slot, list.ids[slot]))
                first = m_vertexIndex.Find(list.ids[slot]);
        if (first < 0 || m_walkStamps[size_t(first)] == stamp)
            continue;
        rows.clear();
        WalkRows(m_adjacency, m_walkStamps, stamp, first, rows);
        std::vector<SkeletonFiles::ExportRow>& tree = trees.emplace_back();
        tree.reserve(rows.size());
        for (size_t r = 0; r < rows.size(); ++r)
        {
            const SWCP::Vertex& v = m_graph.vertices[size_t(rows[r].position)];
            tree.push_back({v.type, Exported(v, frame),
                            frame.ToCustomFrame(v.radius, Frame::PhysicalUnits), rows[r].parent});
            if (numbering)
                (*numbering)[v.id] = int64_t(r + 1);
        }
    }
    return trees;
}

bool SWCManager::DumpSWC(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame,
                         const std::string& projectName)
{
    if (!HasPath(path, "SWC"))
        return false;
    const std::vector<std::vector<SkeletonFiles::ExportRow>> trees = ExportTrees(frame, nullptr);
    const std::string header = SkeletonFiles::SWCExportHeader(
        m_graph.meta, projectName, SkeletonFiles::TypeNames::FromSettings(),
        SkeletonFiles::UTCTimestamp());
    std::string text;
    for (size_t i = 0; i < trees.size(); ++i)
    {
        text = header;
        SkeletonFiles::AppendExportRows(text, trees[i], ' ');
        const std::filesystem::path file = SkeletonFiles::NumberedSWCPath(path, i);
        if (!WrittenNumbered(file, text, file.string(), "SWC"))
            return false;
    }
    return true;
}

bool SWCManager::DumpCSV(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame)
{
    if (!HasPath(path, "CSV"))
        return false;
    const std::vector<std::vector<SkeletonFiles::ExportRow>> trees = ExportTrees(frame, nullptr);
    std::string text;
    for (size_t i = 0; i < trees.size(); ++i)
    {
        text = "id,type,x,y,z,radius,parent_id\n";
        SkeletonFiles::AppendExportRows(text, trees[i], ',');
        if (!WrittenNumbered(SkeletonFiles::NumberedCSVPath(path, i), text, path.string(), "CSV"))
            return false;
    }
    return true;
}

bool SWCManager::DumpPositionsCSV(const std::filesystem::path& path,
                                  const ProjectIO::CoordinateFrame& frame)
{
    if (!HasPath(path, "positions"))
        return false;
    std::string text = "ID, X, Y, Z, Radius, Type\n";
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        text.reserve(text.size() + m_graph.vertices.size() * 64);
        for (const SWCP::Vertex& v : m_graph.vertices)
        {
            const glm::vec3 p = Exported(v, frame);
            SkeletonFiles::AppendInteger(text, v.id + 1);
            for (const float value :
                 {p.x, p.y, p.z, frame.ToCustomFrame(v.radius, Frame::PhysicalUnits)})
            {
                text += ", ";
                SkeletonFiles::AppendFixed(text, double(value), 4);
            }
            text += ", ";
            SkeletonFiles::AppendInteger(text, v.type);
            text += '\n';
        }
    }
    return Written(SkeletonFiles::WriteTextFile(path, text), "positions");
}

bool SWCManager::DumpAdjListCSV(const std::filesystem::path& path)
{
    if (!HasPath(path, "adjacency"))
        return false;
    std::string text = "Node ID, Adjacent Node IDs\n";
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<int32_t> order(m_graph.vertices.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int32_t(i);
        std::sort(order.begin(), order.end(),
                  [this](int32_t a, int32_t b)
                  { return m_graph.vertices[size_t(a)].id < m_graph.vertices[size_t(b)].id; });
        for (const int32_t at : order)
        {
            SkeletonFiles::AppendInteger(text, m_graph.vertices[size_t(at)].id + 1);
            for (const int32_t n : m_adjacency[size_t(at)])
            {
                text += ", ";
                SkeletonFiles::AppendInteger(text, m_graph.vertices[size_t(n)].id + 1);
            }
            text += '\n';
        }
    }
    return Written(SkeletonFiles::WriteTextFile(path, text), "adjacency");
}

bool SWCManager::DumpHOC(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame,
                         const std::string& projectName)
{
    if (!HasPath(path, "HOC"))
        return false;
    std::map<int64_t, int64_t> numbering;
    ExportTrees(frame, &numbering);
    SWCP::Graph copy;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        copy.vertices = m_graph.vertices;
        copy.edges = m_graph.edges;
    }
    for (SWCP::Vertex& v : copy.vertices)
    {
        const glm::vec3 p = Exported(v, frame);
        v.x = double(p.x);
        v.y = double(p.y);
        v.z = double(p.z);
        v.radius = frame.ToCustomFrame(v.radius, Frame::PhysicalUnits);
    }
    return HOCWriter(copy).Write(path, projectName, numbering);
}
