// sources/foundation/swcmanager/graph: the skeleton record (SWCP::Vertex, Edge, Graph)
// and its SWC text form (Parser, Generator).

%{
#include "foundation/swcmanager/graph/SWCGenerator.h"
#include "foundation/swcmanager/graph/SWCGraph.h"
#include "foundation/swcmanager/graph/SWCParser.h"
%}

// SWIG takes int64_t for long long, which on this platform is not the type of the
// vector: the ids of the roots go through a copy.
%template(Int64Vector) std::vector<long long>;
%ignore SWCP::Graph::rootIDs;
%include "foundation/swcmanager/graph/SWCGraph.h"

%extend SWCP::Graph
{
    std::vector<long long> GetRootIDs() const
    {
        return std::vector<long long>($self->rootIDs.begin(), $self->rootIDs.end());
    }
    void SetRootIDs(const std::vector<long long>& ids)
    {
        $self->rootIDs.assign(ids.begin(), ids.end());
    }
}
%template(SWCVertexVector) std::vector<SWCP::Vertex>;
%template(SWCEdgeVector) std::vector<SWCP::Edge>;

// Hosts read files or text; the stream and sized forms serve C++ callers.
%ignore SWCP::Parser::ReadSWC(std::istream&, Graph&);
%ignore SWCP::Parser::ReadSWC(const char*, size_t, Graph&);
%include "foundation/swcmanager/graph/SWCParser.h"

%ignore SWCP::Generator::Write(std::ostream&, const Graph&);
%ignore SWCP::Generator::Write(std::string&, const Graph&);
%include "foundation/swcmanager/graph/SWCGenerator.h"

%extend SWCP::Generator
{
    // The whole text; GetErrorMessage tells whether a loop had to be cut.
    std::string Write(const SWCP::Graph& graph)
    {
        std::string text;
        $self->Write(text, graph);
        return text;
    }
}
