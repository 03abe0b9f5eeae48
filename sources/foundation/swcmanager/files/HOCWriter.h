#pragma once
#include "foundation/swcmanager/files/HOCSection.h"
#include "foundation/swcmanager/files/SkeletonTypeNames.h"
#include "foundation/swcmanager/graph/SWCGraph.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Writes a skeleton graph as a HOC morphology that NEURON loads: sections at branch
// points, end points and changes of structure type, each declared in the SectionList of
// its type's variable (TypeNames::HOCName) and drawn with pt3dadd points. A child section
// starts with its parent's last point, the joint, so that NEURON measures the stretch
// from the branch point to the child's next point as part of the child.
//
// Cutting: from the end point of largest id, a depth-first walk (the neighbour of largest
// id first) appends each vertex to the current section; the section ends at a vertex of
// more than two neighbours and at an end point, and before a vertex of another type than
// its own, which begins the next section (joined to it) with that type, so that every
// vertex is written in a section of its own type. The next section takes the type of the
// next vertex to visit and,
// as parent, the section that vertex was reached from. Walks go on from the remaining end
// points; vertices no walk from an end point reaches (loops without a loose end, single
// vertices) are walked from the smallest remaining id. Every vertex is written once: the
// edge that closes a loop is the one a tree cannot hold.
//
//   HOCWriter writer(graph);
//   writer.Write("cell.hoc", "brain", numbering);   // numbering: id to its SWC row
class HOCWriter
{
public:
    // Type names from the setting "swcTypes".
    explicit HOCWriter(const SWCP::Graph& graph);
    HOCWriter(const SWCP::Graph& graph, SkeletonFiles::TypeNames names);

    // The whole text; `numbering` gives each point its "SWC ID" comment (0 for an id
    // it lacks), `timestamp` the header's export time.
    std::string Text(const std::string& projectName, const std::map<int64_t, int64_t>& numbering,
                     const std::string& timestamp) const;
    // Text with the current time, written to the file; false with the reason logged when
    // the file cannot be written.
    bool Write(const std::filesystem::path& path, const std::string& projectName,
               const std::map<int64_t, int64_t>& numbering) const;

    const std::vector<std::shared_ptr<HOCSection>>& GetSections() const { return m_sections; }

private:
    void CutSections();

    SWCP::Graph m_graph;
    SkeletonFiles::TypeNames m_names;
    std::vector<std::shared_ptr<HOCSection>> m_sections;
};
