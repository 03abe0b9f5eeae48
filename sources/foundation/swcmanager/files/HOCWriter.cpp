#include "foundation/swcmanager/files/HOCWriter.h"

#include "foundation/swcmanager/files/SkeletonExportText.h"
#include "logging/Print.h"

#include <algorithm>
#include <set>
#include <unordered_map>

HOCWriter::HOCWriter(const SWCP::Graph& graph)
    : HOCWriter(graph, SkeletonFiles::TypeNames::FromSettings())
{
}

HOCWriter::HOCWriter(const SWCP::Graph& graph, SkeletonFiles::TypeNames names)
    : m_graph(graph), m_names(std::move(names))
{
    CutSections();
}

void HOCWriter::CutSections()
{
    // Vertices by rank, the place in ascending id order: ascending ranks are ascending ids.
    std::vector<int32_t> order(m_graph.vertices.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int32_t(i);
    std::stable_sort(order.begin(), order.end(),
                     [this](int32_t a, int32_t b)
                     { return m_graph.vertices[size_t(a)].id < m_graph.vertices[size_t(b)].id; });
    order.erase(
        std::unique(order.begin(), order.end(),
                    [this](int32_t a, int32_t b)
                    { return m_graph.vertices[size_t(a)].id == m_graph.vertices[size_t(b)].id; }),
        order.end());
    auto rankOf = [&](int64_t id)
    {
        const auto it = std::lower_bound(order.begin(), order.end(), id,
                                         [this](int32_t p, int64_t value)
                                         { return m_graph.vertices[size_t(p)].id < value; });
        return it != order.end() && m_graph.vertices[size_t(*it)].id == id
                   ? int32_t(it - order.begin())
                   : -1;
    };
    auto vertex = [&](int32_t rank) -> const SWCP::Vertex&
    { return m_graph.vertices[size_t(order[size_t(rank)])]; };

    std::vector<std::vector<int32_t>> neighbours(order.size());
    for (const SWCP::Edge& e : m_graph.edges)
    {
        const int32_t a = rankOf(e.idParent), b = rankOf(e.idChild);
        if (a < 0 || b < 0 || a == b)
            continue;
        neighbours[size_t(a)].push_back(b);
        neighbours[size_t(b)].push_back(a);
    }
    std::vector<bool> isEnd(order.size(), false);
    for (size_t r = 0; r < neighbours.size(); ++r)
    {
        std::vector<int32_t>& list = neighbours[r];
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
        isEnd[r] = list.size() == 1;
    }

    struct Entry
    {
        int32_t rank;
        std::shared_ptr<HOCSection> from;
    };
    std::vector<Entry> stack;
    std::vector<bool> visited(order.size(), false);
    auto walk = [&](int32_t start)
    {
        isEnd[size_t(start)] = false;
        auto section = std::make_shared<HOCSection>();
        section->type = vertex(start).type;
        stack.push_back({start, nullptr});
        while (!stack.empty())
        {
            const Entry entry = stack.back();
            stack.pop_back();
            // A vertex pushed from two sides of a loop is written once.
            if (visited[size_t(entry.rank)])
                continue;
            const int32_t h = entry.rank;
            visited[size_t(h)] = true;
            const SWCP::Vertex& v = vertex(h);
            if (v.type != section->type && !section->points.empty())
            {
                // A vertex of another type begins a section of its own type, joined to the
                // end of the one before: a soma of one vertex between two dendrites keeps
                // its type.
                auto next = std::make_shared<HOCSection>();
                next->type = v.type;
                next->parent = section;
                m_sections.push_back(section);
                section = std::move(next);
            }
            section->type = v.type;
            for (const int32_t n : neighbours[size_t(h)])
                if (!visited[size_t(n)])
                    stack.push_back({n, section});
            section->points.push_back(v);
            const bool ends = neighbours[size_t(h)].size() > 2 || isEnd[size_t(h)];
            isEnd[size_t(h)] = false;
            if (!ends)
                continue;
            m_sections.push_back(section);
            section.reset();
            while (!stack.empty() && visited[size_t(stack.back().rank)])
                stack.pop_back();
            if (!stack.empty())
            {
                section = std::make_shared<HOCSection>();
                section->type = vertex(stack.back().rank).type;
                section->parent = stack.back().from;
            }
        }
        // A walk that ends inside a loop leaves its last section open: it is kept.
        if (section && !section->points.empty())
            m_sections.push_back(section);
    };
    for (size_t r = order.size(); r-- > 0;)
        if (isEnd[r] && !visited[r])
            walk(int32_t(r));
    for (size_t r = 0; r < order.size(); ++r)
        if (!visited[r])
            walk(int32_t(r));
}

std::string HOCWriter::Text(const std::string& projectName,
                            const std::map<int64_t, int64_t>& numbering,
                            const std::string& timestamp) const
{
    std::string text;
    text += "//  \r\n//  Exported from Veltrin:\r\n//  \r\n//    Project = " + projectName +
            "\r\n//    Export Timestamp = " + timestamp + "\r\n//  \r\n\r\n";
    std::set<int32_t> types;
    for (const std::shared_ptr<HOCSection>& section : m_sections)
        types.insert(section->type);
    std::set<std::string> declared;
    for (const int32_t type : types)
    {
        const std::string name = m_names.HOCName(type);
        if (declared.insert(name).second)
            text += "objref " + name + "\r\n" + name + " = new SectionList()\r\n";
    }
    // NEURON refuses an array of no sections.
    if (m_sections.empty())
        return text;
    text += "create sections[" + std::to_string(m_sections.size()) + "]\r\n\r\n";

    std::unordered_map<const HOCSection*, size_t> positions;
    for (size_t i = 0; i < m_sections.size(); ++i)
        positions[m_sections[i].get()] = i;
    auto appendPoint = [&](const SWCP::Vertex& v)
    {
        text += "\tpt3dadd(";
        SkeletonFiles::AppendShortest(text, float(v.x));
        text += ", ";
        SkeletonFiles::AppendShortest(text, float(v.y));
        text += ", ";
        SkeletonFiles::AppendShortest(text, float(v.z));
        text += ", ";
        SkeletonFiles::AppendShortest(text, 2.0f * v.radius);
        text += ") // SWC ID = ";
        const auto number = numbering.find(v.id);
        SkeletonFiles::AppendInteger(text, number == numbering.end() ? 0 : number->second);
        text += "\r\n";
    };
    for (size_t i = 0; i < m_sections.size(); ++i)
    {
        const HOCSection& section = *m_sections[i];
        const std::string index = std::to_string(i);
        text +=
            "access sections[" + index + "]\r\n" + m_names.HOCName(section.type) + ".append()\r\n";
        const std::shared_ptr<HOCSection> parent = section.parent.lock();
        if (parent)
            text += "connect sections[" + index + "](0), sections[" +
                    std::to_string(positions.at(parent.get())) + "](1)\r\n";
        text += "sections[" + index + "] {\r\n";
        if (parent)
            appendPoint(parent->points.back());
        for (const SWCP::Vertex& v : section.points)
            appendPoint(v);
        text += "}\r\n\r\n";
    }
    return text;
}

bool HOCWriter::Write(const std::filesystem::path& path, const std::string& projectName,
                      const std::map<int64_t, int64_t>& numbering) const
{
    const Ve::Status written = SkeletonFiles::WriteTextFile(
        path, Text(projectName, numbering, SkeletonFiles::UTCTimestamp()));
    if (!written)
        VE_LOG_ERROR("The HOC export failed: %s", written.Reason().c_str());
    return bool(written);
}
