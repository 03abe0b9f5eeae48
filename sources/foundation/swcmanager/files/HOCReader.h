#pragma once
#include "common/Result.h"
#include "foundation/swcmanager/files/HOCSection.h"
#include "foundation/swcmanager/files/SkeletonTypeNames.h"
#include "foundation/swcmanager/graph/SWCGraph.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Reads HOC morphologies of the dialect HOCWriter writes (and NEURON's own exports much
// alike) into a skeleton graph: the statements it knows are "<type>.append()",
// "connect sections[i](0), sections[j](1)" and the blocks "sections[i] { ... }" with one
// "pt3dadd(x, y, z, diameter)" per point. Morphology statements of other forms (a
// "create" of sections named otherwise, a "connect" of another form, "pt3dadd" outside a
// section block, as NEURON's hand-written morphologies have them) refuse the file with
// the line and the form; every other line is left alone.
//
//   SWCP::Graph graph;
//   HOCReader reader(graph);
//   if (Ve::Status read = reader.Read({"cell.hoc"}); !read)
//       Report(read.Reason());
//
// A section's type is the last "<type>.append()" before it: the number "swcTypes" gives
// that variable (TypeNames::FindHOCName), or for a variable it does not know the number
// after the largest known one (0 when there is none). Its parent is the section named by
// the last "connect" line before it, when that section came earlier in the same file.
// A section whose first point lies where its parent's last one does starts at that
// point: the joint is one vertex, as the writer means it.
//
// Points are numbered from 0 in file order, continuing over the files of one Read, so
// that the ids of several files never collide. The graph then holds the sections in
// reverse order of reading, one edge between consecutive points of a section and one from
// the parent's last point to the first point of each child section.
class HOCReader
{
public:
    // Type names from the setting "swcTypes".
    explicit HOCReader(SWCP::Graph& graph);
    HOCReader(SWCP::Graph& graph, SkeletonFiles::TypeNames names);

    // Fails, leaving the graph untouched, when a file cannot be read, holds no section or
    // sections without any point, has a section that is not closed, a point that is not
    // four numbers or a statement of a form it does not read.
    Ve::Status Read(const std::vector<std::filesystem::path>& paths);
    // One file's text, as Read reads each file (the fuzz target's way in).
    Ve::Status ReadText(std::string_view text);

    // Each point's id to the index of its section.
    std::map<int64_t, int32_t> GetSectionMapping() const;
    const std::vector<std::shared_ptr<HOCSection>>& GetSections() const { return m_sections; }

private:
    Ve::Status ReadFile(std::string_view text, std::vector<std::shared_ptr<HOCSection>>& into,
                        int64_t& nextId);
    int32_t TypeNumber(const std::string& variable);
    void FillGraph(std::vector<std::shared_ptr<HOCSection>> sections);

    SWCP::Graph& m_graph;
    SkeletonFiles::TypeNames m_names;
    // Variables the type names do not know, with the numbers they were given.
    std::map<std::string, int32_t> m_addedTypes;
    std::vector<std::shared_ptr<HOCSection>> m_sections;
    std::map<int64_t, int32_t> m_sectionOf;
};
