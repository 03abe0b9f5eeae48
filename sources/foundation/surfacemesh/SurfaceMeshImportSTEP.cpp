#include "foundation/surfacemesh/SurfaceMesh.h"
#include "foundation/surfacemesh/detail/MeshImport.h"
#include "foundation/surfacemesh/detail/StepSyntax.h"

#include "logging/Print.h"
#include "platform/MappedTextFile.h"

#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <IFSelect_WorkLibrary.hxx>
#include <Interface_Check.hxx>
#include <Interface_InterfaceModel.hxx>
#include <Interface_ReportEntity.hxx>
#include <Poly_Triangulation.hxx>
#include <STEPControl_Reader.hxx>
#include <Standard_Failure.hxx>
#include <StepData_StepModel.hxx>
#include <StepGeom_CartesianPoint.hxx>
#include <StepGeom_CurveReplica.hxx>
#include <StepGeom_Direction.hxx>
#include <StepGeom_OffsetCurve3d.hxx>
#include <StepGeom_OffsetSurface.hxx>
#include <StepGeom_RectangularTrimmedSurface.hxx>
#include <StepGeom_SurfaceCurve.hxx>
#include <StepGeom_SurfaceReplica.hxx>
#include <StepGeom_TrimmedCurve.hxx>
#include <StepShape_Edge.hxx>
#include <StepShape_OrientedEdge.hxx>
#include <StepShape_Vertex.hxx>
#include <StepShape_VertexPoint.hxx>
#include <TColStd_HArray1OfReal.hxx>
#include <TCollection_HAsciiString.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Face.hxx>
#include <XSControl_WorkSession.hxx>
#include <climits>
#include <set>
#include <unordered_set>

namespace
{
// The meshing of every shape: linear deflection 1 (absolute, in the file's units) and
// angular deflection 0.5 radians, on one thread.
constexpr double kLinearDeflection = 1.0;
constexpr double kAngularDeflection = 0.5;

// The corners of every face's triangles in turn, placed by the face's location and wound
// the other way on reversed faces.
Ve::Status TriangulateFaces(const TopoDS_Shape& compound, std::vector<glm::vec3>& corners)
{
    uint64_t triangles = 0;
    for (TopExp_Explorer faces(compound, TopAbs_FACE); faces.More(); faces.Next())
    {
        TopLoc_Location location;
        const Handle(Poly_Triangulation) mesh =
            BRep_Tool::Triangulation(TopoDS::Face(faces.Current()), location);
        if (!mesh.IsNull())
            triangles += uint64_t(mesh->NbTriangles());
    }
    if (triangles == 0)
        return Ve::Status::Error("No triangulation on the shape");
    if (triangles * 3 > uint64_t(INT32_MAX))
        return Ve::Status::Error("it makes more triangles than a mesh can hold");
    corners.reserve(size_t(triangles) * 3);
    for (TopExp_Explorer faces(compound, TopAbs_FACE); faces.More(); faces.Next())
    {
        const TopoDS_Face& face = TopoDS::Face(faces.Current());
        TopLoc_Location location;
        const Handle(Poly_Triangulation) mesh = BRep_Tool::Triangulation(face, location);
        if (mesh.IsNull())
            continue;
        const gp_Trsf placement = location.Transformation();
        const bool reversed = face.Orientation() == TopAbs_REVERSED;
        for (int t = 1; t <= mesh->NbTriangles(); ++t)
        {
            int n[3];
            mesh->Triangle(t).Get(n[0], n[1], n[2]);
            if (reversed)
                std::swap(n[1], n[2]);
            for (int k : n)
            {
                if (k < 1 || k > mesh->NbNodes())
                    return Ve::Status::Error("a triangle names node " + std::to_string(k) + " of " +
                                             std::to_string(mesh->NbNodes()));
                const gp_Pnt p = mesh->Node(k).Transformed(placement);
                corners.emplace_back(float(p.X()), float(p.Y()), float(p.Z()));
            }
        }
    }
    return Ve::Status::Ok();
}

// The curve or surface that the transfer builds an entity's curve or surface on first, null
// for an entity built on none.
Handle(Standard_Transient) BasisOf(const Handle(Standard_Transient) & entity)
{
    if (const auto c = Handle(StepGeom_SurfaceCurve)::DownCast(entity); !c.IsNull())
        return c->Curve3d();
    if (const auto c = Handle(StepGeom_TrimmedCurve)::DownCast(entity); !c.IsNull())
        return c->BasisCurve();
    if (const auto c = Handle(StepGeom_OffsetCurve3d)::DownCast(entity); !c.IsNull())
        return c->BasisCurve();
    if (const auto c = Handle(StepGeom_CurveReplica)::DownCast(entity); !c.IsNull())
        return c->ParentCurve();
    if (const auto s = Handle(StepGeom_OffsetSurface)::DownCast(entity); !s.IsNull())
        return s->BasisSurface();
    if (const auto s = Handle(StepGeom_RectangularTrimmedSurface)::DownCast(entity); !s.IsNull())
        return s->BasisSurface();
    if (const auto s = Handle(StepGeom_SurfaceReplica)::DownCast(entity); !s.IsNull())
        return s->ParentSurface();
    return {};
}

// Whether the bases of an entity, followed one after the other, come back to one of them;
// `ending` holds the entities whose bases are known to end.
bool IsBuiltOnItself(const Handle(Standard_Transient) & entity,
                     std::set<const Standard_Transient*>& ending)
{
    std::set<const Standard_Transient*> path;
    for (Handle(Standard_Transient) at = entity; !at.IsNull() && !ending.count(at.get());
         at = BasisOf(at))
        if (!path.insert(at.get()).second)
            return true;
    ending.insert(path.begin(), path.end());
    return false;
}

// An entity whose fields did not read (a list that is no list, a reference to an entity
// of another type or to none) stays in the model with those fields empty, and
// OpenCASCADE's transfer follows them unchecked and crashes (a DIRECTION without its
// ratios, a VERTEX_POINT without its point). An ORIENTED_EDGE whose element is an
// ORIENTED_EDGE, which the schema forbids, lets the reader's own checks follow the
// elements without end when two name each other, and one without an element makes them
// follow nothing. Edges are translated through vertices that must be points of three
// coordinates. A curve or surface built on itself, directly or through others, makes the
// transfer build its basis without end. A file holding any of these is refused, naming the
// first.
Ve::Status CheckEntities(const Handle(StepData_StepModel) & model)
{
    if (model.IsNull())
        return Ve::Status::Error("it holds no STEP model");
    std::set<const Standard_Transient*> ending;
    for (int i = 1; i <= model->NbEntities(); ++i)
    {
        const Handle(Standard_Transient) entity = model->Value(i);
        const auto name = [&]
        {
            return "entity #" + std::to_string(model->IdentLabel(entity)) + " (" +
                   (entity.IsNull() ? "unknown" : entity->DynamicType()->Name()) + ")";
        };
        const Handle(StepShape_OrientedEdge) edge =
            Handle(StepShape_OrientedEdge)::DownCast(entity);
        if (!edge.IsNull() && (edge->EdgeElement().IsNull() ||
                               edge->EdgeElement()->IsKind(STANDARD_TYPE(StepShape_OrientedEdge))))
            return Ve::Status::Error(name() + " orients no edge of its own");
        // Edges are translated through vertices that are points of three coordinates,
        // taken unchecked.
        const auto isPointVertex = [](const Handle(StepShape_Vertex) & vertex)
        {
            const Handle(StepShape_VertexPoint) point =
                Handle(StepShape_VertexPoint)::DownCast(vertex);
            const Handle(StepGeom_CartesianPoint) position =
                point.IsNull() ? Handle(StepGeom_CartesianPoint)()
                               : Handle(StepGeom_CartesianPoint)::DownCast(point->VertexGeometry());
            return !position.IsNull() && position->NbCoordinates() == 3;
        };
        const Handle(StepShape_VertexPoint) vertex =
            Handle(StepShape_VertexPoint)::DownCast(entity);
        if (!vertex.IsNull() && !isPointVertex(vertex))
            return Ve::Status::Error(name() + " is no point of three coordinates");
        const Handle(StepShape_Edge) bare = Handle(StepShape_Edge)::DownCast(entity);
        if (!bare.IsNull() && edge.IsNull() &&
            (!isPointVertex(bare->EdgeStart()) || !isPointVertex(bare->EdgeEnd())))
            return Ve::Status::Error(name() + " does not end in points");
        if (IsBuiltOnItself(entity, ending))
            return Ve::Status::Error(name() + " is built on itself");
        // A DIRECTION can also lose its ratios without a fail of its own.
        const Handle(StepGeom_Direction) direction = Handle(StepGeom_Direction)::DownCast(entity);
        if (!direction.IsNull() && direction->DirectionRatios().IsNull())
            return Ve::Status::Error(name() + " has no ratios");
        const Handle(Interface_ReportEntity) report = model->ReportEntity(i);
        if (report.IsNull() || report->Check().IsNull() || !report->Check()->HasFailed())
            continue;
        const Handle(TCollection_HAsciiString) fail = report->Check()->Fail(1, true);
        return Ve::Status::Error(
            name() + " is damaged: " + (fail.IsNull() ? std::string() : fail->ToCString()));
    }
    return Ve::Status::Ok();
}

// An entity name that labels two instances sends OpenCASCADE's reader into a second
// pass over the records that reads tables it never filled, which looped without end or
// not depending on what the heap held before. The text is scanned for such a name first,
// wherever it stands: the reader's own reading of a damaged file's strings and statements
// is not ours to guess, and text of that form inside a string of a sound file is rare.
Ve::Status CheckNamesOnce(std::string_view text)
{
    std::unordered_set<uint64_t> names;
    // After a '#': its digits so far, then the blanks after them.
    enum class At
    {
        Other,
        Hash,
        Digits,
        Blanks
    } at = At::Other;
    uint64_t name = 0;
    for (const char ch : text)
    {
        const bool digit = ch >= '0' && ch <= '9';
        const bool blank = ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n';
        if (ch == '#')
            at = At::Hash, name = 0;
        else if (digit && (at == At::Hash || at == At::Digits))
            at = At::Digits, name = std::min(name, UINT64_MAX / 10) * 10 + uint64_t(ch - '0');
        else if (blank && (at == At::Digits || at == At::Blanks))
            at = At::Blanks;
        else if (ch == '=' && (at == At::Digits || at == At::Blanks))
        {
            // The reader keeps names as ints: a larger one left a record without an entity,
            // which it crashed adding to the model.
            if (name > uint64_t(INT_MAX))
                return Ve::Status::Error("entity #" + std::to_string(name) +
                                         " has a name larger than " + std::to_string(INT_MAX));
            if (!names.insert(name).second)
                return Ve::Status::Error("entity #" + std::to_string(name) +
                                         " is defined more than once");
            at = At::Other;
        }
        else
            at = At::Other;
    }
    return Ve::Status::Ok();
}

// What the reader's ReadFile does, with the text checked before the reader reads it and the
// model checked before the work session takes it: taking it runs the reader's own checks
// over the entities.
Ve::Status ReadModel(STEPControl_Reader& reader, const std::filesystem::path& file)
{
    // A file that cannot be mapped is left to the reader, which says why it cannot be read.
    if (Platform::MappedTextFile mapped; mapped.Open(file.string()))
    {
        const std::string_view text(mapped.Data(), mapped.Size());
        if (Ve::Status once = CheckNamesOnce(text); !once)
            return once;
        // A syntax error's recovery left records without entities, which the reader crashed
        // adding to the model.
        if (const std::string fault = MeshImport::StepSyntaxFault(text); !fault.empty())
            return Ve::Status::Error(fault);
    }
    const Handle(XSControl_WorkSession)& session = reader.WS();
    Handle(Interface_InterfaceModel) model;
    if (session.IsNull() || session->WorkLibrary().IsNull() || session->Protocol().IsNull() ||
        session->WorkLibrary()->ReadFile(file.c_str(), model, session->Protocol()) != 0 ||
        model.IsNull())
        return Ve::Status::Error("it cannot be read as STEP");
    if (Ve::Status checked = CheckEntities(Handle(StepData_StepModel)::DownCast(model)); !checked)
        return checked;
    session->SetModel(model);
    session->SetLoadedFile(file.c_str());
    session->InitTransferReader(4);
    return Ve::Status::Ok();
}
} // namespace

Ve::Status SurfaceMesh::ImportSTEP(const std::filesystem::path& file, ProjectIO::DBAccessor& db)
{
    m_vertexCount = 0;
    m_indexCount = 0;
    const std::string fileName = file.filename().string();
    std::vector<glm::vec3> corners;
    try
    {
        STEPControl_Reader reader;
        if (Ve::Status read = ReadModel(reader, file); !read)
        {
            Print(LogLevel::Error, "Failed loading the stp file: %s", read.Reason().c_str());
            return MeshImport::Failed(fileName, read.Reason());
        }
        for (int root = 1; root <= reader.NbRootsForTransfer(); ++root)
            reader.TransferRoot(root);
        // Each shape once, after every root is transferred (the reader keeps the shapes of
        // all roots transferred so far).
        TopoDS_Compound compound;
        BRep_Builder builder;
        builder.MakeCompound(compound);
        for (int shape = 1; shape <= reader.NbShapes(); ++shape)
        {
            const TopoDS_Shape s = reader.Shape(shape);
            BRepMesh_IncrementalMesh(s, kLinearDeflection, false, kAngularDeflection, false);
            builder.Add(compound, s);
        }
        if (Ve::Status cut = TriangulateFaces(compound, corners); !cut)
        {
            Print(LogLevel::Error, "%s", cut.Reason().c_str());
            return MeshImport::Failed(fileName, cut.Reason());
        }
    }
    catch (const Standard_Failure& failure)
    {
        return MeshImport::Failed(fileName,
                                  std::string("OpenCASCADE: ") + failure.GetMessageString());
    }
    std::vector<uint32_t> indices(corners.size());
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = uint32_t(i);
    m_hasColors = false;
    m_hasTexture = false;
    SetImportedIndices(std::move(indices), corners.size());
    // Its reasons name the mesh, which is named after the file.
    if (Ve::Status saved = SaveToDB(db, corners, {}, {}, {}); !saved)
        return saved;
    FreeCpuCopy();
    FreeIndices();
    return Ve::Status::Ok();
}
