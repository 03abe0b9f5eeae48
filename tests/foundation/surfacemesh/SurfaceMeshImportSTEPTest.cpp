#include "foundation/surfacemesh/MeshFileChecks.h"
#include "foundation/surfacemesh/detail/StepSyntax.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <BRepBndLib.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <STEPControl_Writer.hxx>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace
{
// STEP files of shapes made by OpenCASCADE, and what OpenCASCADE computes of them.
class StepImport : public ::testing::Test
{
protected:
    std::filesystem::path Write(const std::string& name, const std::vector<TopoDS_Shape>& shapes)
    {
        STEPControl_Writer writer;
        for (const TopoDS_Shape& shape : shapes)
            writer.Transfer(shape, STEPControl_AsIs);
        const std::filesystem::path path = m_folder.Path() / name;
        EXPECT_EQ(writer.Write(path.c_str()), IFSelect_RetDone);
        return path;
    }
    std::shared_ptr<SurfaceMesh> Import(const std::filesystem::path& file)
    {
        SurfaceMesh importer(0, file.filename().string(), 0, -1);
        const Ve::Status status = importer.ImportSTEP(file, m_store.Db());
        EXPECT_TRUE(status) << status.Reason();
        return status ? VeTest::StoredMesh(m_store, file.filename().string()) : nullptr;
    }
    static double Area(const std::vector<TopoDS_Shape>& shapes)
    {
        double area = 0.0;
        for (const TopoDS_Shape& shape : shapes)
        {
            GProp_GProps properties;
            BRepGProp::SurfaceProperties(shape, properties);
            area += properties.Mass();
        }
        return area;
    }
    static Bnd_Box Bounds(const std::vector<TopoDS_Shape>& shapes)
    {
        Bnd_Box box;
        for (const TopoDS_Shape& shape : shapes)
            BRepBndLib::AddOptimal(shape, box, false, false);
        return box;
    }

    VeTest::TempDir m_folder;
    VeTest::TempStore m_store;
};

TEST_F(StepImport, ABoxIsTwelveTrianglesOfItsOwnCornersFacingOutwards)
{
    const std::vector<TopoDS_Shape> shapes = {BRepPrimAPI_MakeBox(10.0, 20.0, 30.0).Shape()};
    const auto mesh = Import(Write("box.step", shapes));
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->GetVertexCount(), 36);
    ASSERT_EQ(mesh->GetIndexCount(), 36);
    for (int32_t i = 0; i < 36; ++i)
        EXPECT_EQ(mesh->GetIndex(i), uint32_t(i));
    const std::vector<VeTest::MeshCorner> corners = VeTest::CornersOf(*mesh);
    EXPECT_NEAR(VeTest::AreaOf(corners), Area(shapes), 1e-3);
    // Reversed faces are wound the other way: every triangle faces away from the centre.
    const glm::vec3 centre(5.0f, 10.0f, 15.0f);
    for (size_t t = 0; t < corners.size(); t += 3)
    {
        const glm::vec3 a = corners[t].position, b = corners[t + 1].position,
                        c = corners[t + 2].position;
        EXPECT_GT(glm::dot(glm::cross(b - a, c - a), (a + b + c) / 3.0f - centre), 0.0f) << t;
    }
    EXPECT_EQ(mesh->GetBoundingBox().min, glm::vec3(0.0f));
    EXPECT_EQ(mesh->GetBoundingBox().max, glm::vec3(10.0f, 20.0f, 30.0f));
}

TEST_F(StepImport, QuotesCommasAndCommentsInStringsAndLineBreaksOfDosLeaveASoundFileSound)
{
    std::ifstream in(Write("box.step", {BRepPrimAPI_MakeBox(1.0, 2.0, 3.0).Shape()}));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string description = "('Open CASCADE Model')";
    ASSERT_NE(text.find(description), std::string::npos);
    text.replace(text.find(description), description.size(),
                 "('it''s a (box), ''1'' by 2,\n/* by 3 */','x', /* it's ,, */\n'')");
    std::string dos;
    for (const char c : text)
        dos += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::ofstream(m_folder.Path() / "quoted.step") << dos;
    const auto mesh = Import(m_folder.Path() / "quoted.step");
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->GetVertexCount(), 36);
}

TEST_F(StepImport, CurvedPartsOfSeveralRootsMatchOpenCascadesAreaAndBounds)
{
    gp_Ax2 axis(gp_Pnt(40.0, 0.0, 0.0), gp_Dir(0.0, 0.0, 1.0));
    const std::vector<TopoDS_Shape> shapes = {BRepPrimAPI_MakeCylinder(axis, 5.0, 10.0).Shape(),
                                              BRepPrimAPI_MakeBox(10.0, 20.0, 30.0).Shape()};
    const auto mesh = Import(Write("parts.step", shapes));
    ASSERT_TRUE(mesh);
    // Each root's shape once: a chord of the deflection's length short of the circle.
    const float area = VeTest::AreaOf(VeTest::CornersOf(*mesh));
    EXPECT_NEAR(area, Area(shapes), 0.03 * Area(shapes));
    EXPECT_LT(area, Area(shapes) + 1e-3);
    double lo[3], hi[3];
    Bounds(shapes).Get(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
    const MeshBounds box = mesh->GetBoundingBox();
    for (int a = 0; a < 3; ++a)
    {
        EXPECT_NEAR(box.min[a], lo[a], 0.5) << a;
        EXPECT_NEAR(box.max[a], hi[a], 0.5) << a;
    }
}

TEST_F(StepImport, FilesWithoutShapesAreRefusedWithTheirNameAndReason)
{
    VeTest::LogCapture log;
    std::ofstream(m_folder.Path() / "junk.step") << "solid cube\nfacet normal 0 0 1\n";
    std::ofstream(m_folder.Path() / "empty.step")
        << "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\n"
           "FILE_NAME('e','',(''),(''),'','','');\nFILE_SCHEMA(('AUTOMOTIVE_DESIGN'));\n"
           "ENDSEC;\nDATA;\nENDSEC;\nEND-ISO-10303-21;\n";
    // Files of one header record (line 3) and one instance (line 6).
    const auto small = [&](const char* file, const std::string& header, const std::string& data)
    {
        std::ofstream(m_folder.Path() / file) << "ISO-10303-21;\nHEADER;\n" + header +
                                                     "\nENDSEC;\nDATA;\n" + data +
                                                     "\nENDSEC;\nEND-ISO-10303-21;\n";
    };
    // An empty parameter in the header, over which the library's file reader crashed (the
    // commas of strings and comments are none).
    small("empty_parameter.step", "FILE_DESCRIPTION(('a,, ''b'''),/* ,, */(''),,(''));",
          "#3=CARTESIAN_POINT('',(0.,0.,0.));");
    // The reader's strings end only at a quote before a comma or a parenthesis: the commas
    // after ''' are none of its string's, nor is the type without a list after 'e''.
    small("quotes.step", "T((''),( '''),,());", "#1=Y('');");
    small("unclosed_string.step", "FILE_DESCRIPTION(('e''),(x),,());", "#1=T();");
    // A parameter that is a type without its list, over which the reader crashed as over an
    // empty one; and a string that nothing closes, which hides the rest of the text.
    small("type_without_list.step", "FILE_DESCRIPTION(('a'),'2;1');", "#1=Y((1),(2),x,());");
    small("open_string.step", "FILE_DESCRIPTION(('a'),'2;1');", "#1=Y('a'b);");
    // A scope of instances, whose records the reader frees without having allocated them.
    small("scope.step", "FILE_DESCRIPTION(('a'),'2;1');", "#1=&SCOPE #2=B(1); ENDSCOPE A(#2);");
    // A box whose directions lost their ratios or whose vertices name an entity that is no
    // point: OpenCASCADE's transfer would follow the empty fields.
    std::ifstream box(Write("box.step", {BRepPrimAPI_MakeBox(1.0, 2.0, 3.0).Shape()}));
    const std::string text((std::istreambuf_iterator<char>(box)), std::istreambuf_iterator<char>());
    // The text with the last argument of every entity of that type (a list or a reference)
    // replaced.
    const auto damaged = [&](const std::string& type, const std::string& argument)
    {
        std::string out = text;
        for (size_t at = out.find(type + "('"); at != std::string::npos;
             at = out.find(type + "('", at + 1))
        {
            const size_t from = out.find("',", at) + 2;
            const size_t to = out.find(')', from) + (out[from] == '(' ? 1 : 0);
            out.replace(from, to - from, argument);
        }
        return out;
    };
    std::ofstream(m_folder.Path() / "no_ratios.step") << damaged("DIRECTION", "$");
    std::ofstream(m_folder.Path() / "no_point.step") << damaged("VERTEX_POINT", "#1");
    // Vertices at a point of the faces' parameter planes, which has two coordinates.
    const size_t flat = text.find("= CARTESIAN_POINT('',(0.,0.));");
    const std::string flatLabel =
        text.substr(text.rfind('#', flat), flat - 1 - text.rfind('#', flat));
    std::ofstream(m_folder.Path() / "flat_vertex.step") << damaged("VERTEX_POINT", flatLabel);
    // The text with the first entity whose arguments begin so naming itself in the next one.
    const auto ofItself = [&](const std::string& start)
    {
        std::string out = text;
        const size_t at = out.find(" = " + start + "#");
        const std::string label = out.substr(out.rfind('#', at), at - out.rfind('#', at));
        const size_t argument = at + 3 + start.size();
        out.replace(argument, out.find(',', argument) - argument, label);
        return out;
    };
    // An oriented edge of itself, which the reader's own checks would follow without end, and
    // a surface curve on itself, which the transfer would build without end.
    std::ofstream(m_folder.Path() / "edge_cycle.step") << ofItself("ORIENTED_EDGE('',*,*,");
    std::ofstream(m_folder.Path() / "curve_cycle.step") << ofItself("SURFACE_CURVE('',");
    // A name that labels two instances.
    std::string twice = text;
    const size_t data = twice.find("DATA;") + 5;
    const size_t first = twice.find('#', data);
    twice.insert(data, "\n" + twice.substr(first, twice.find(';', first) + 1 - first));
    std::ofstream(m_folder.Path() / "twice.step") << twice;
    // A name past the reader's ints, over which it crashed.
    std::string large = text;
    large.insert(data, "\n#2147483648=CARTESIAN_POINT('',(0.,0.,0.));");
    std::ofstream(m_folder.Path() / "large_name.step") << large;
    const struct
    {
        const char* file;
        const char* reason;
    } cases[] = {{"junk.step", "the file at line 1 breaks the exchange syntax"},
                 {"missing.step", "cannot be read as STEP"},
                 {"empty.step", "No triangulation"},
                 {"empty_parameter.step", "a header record at line 3 has an empty parameter"},
                 {"quotes.step", "a header record at line 3 has an empty parameter"},
                 {"unclosed_string.step", "a header record at line 3 breaks the exchange syntax"},
                 {"type_without_list.step", "entity #1 at line 6 breaks the exchange syntax"},
                 {"open_string.step", "entity #1 at line 6 has a string that is never closed"},
                 {"scope.step", "entity #1 at line 6 opens a scope, which the reader cannot read"},
                 {"no_ratios.step", "(StepGeom_Direction) has no ratios"},
                 {"no_point.step", "(StepShape_EdgeCurve) does not end in points"},
                 {"edge_cycle.step", "(StepShape_OrientedEdge) orients no edge of its own"},
                 {"curve_cycle.step", "(StepGeom_SurfaceCurve) is built on itself"},
                 {"flat_vertex.step", "(StepShape_EdgeCurve) does not end in points"},
                 {"twice.step", "entity #1 is defined more than once"},
                 {"large_name.step", "entity #2147483648 has a name larger than 2147483647"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        SurfaceMesh importer(0, c.file, 0, -1);
        const Ve::Status status = importer.ImportSTEP(m_folder.Path() / c.file, m_store.Db());
        ASSERT_FALSE(status);
        EXPECT_EQ(status.Reason().rfind(std::string(c.file) + ": ", 0), 0u) << status.Reason();
        EXPECT_NE(status.Reason().find(c.reason), std::string::npos) << status.Reason();
        EXPECT_FALSE(m_store.Has(MeshStoreKeys::Of(MeshStoreKeys::Record, c.file)));
    }
}

// The screening reads the text as OpenCASCADE 7.6's scanner and grammar do: each of these
// instances was checked against that reader's own report of syntax errors.
TEST(StepSyntax, TextIsCutAndParsedAsTheReaderCutsAndParsesIt)
{
    const struct
    {
        const char* instance;
        const char* fault; // empty for none
    } cases[] = {
        {"#1=A('a'b');", ""},             // a quote before a letter is text
        {"#1=A('a'\t,'b');", ""},         // as is one before a tab: one string to 'b')
        {"#1=A('a'\"\",'b');", "breaks"}, // the string ends before "", two stray marks
        {"#1=A(1.E5,-2,+.5,\"0F\",.T.,$,*);", ""},
        {"#1=A(1E5);", "breaks"}, // a type, being longer than the number 1
        {"#1=A(.t.);", "breaks"}, // enumerations are upper case
        {"#1 \t=A(/* ' */1);", ""},
        {"#1\n=A();", "the file at line 6 breaks"},
        {"#1=(A()B(1));", ""},
        {"#1=();", "breaks"},
        {"#1=A(B);", "breaks"},
        {"#1=A(B(),(1,(2,(#1))));", ""},
        {"#1=A((1),,2);", "entity #1 at line 6 has an empty parameter"},
        {"#1=A(1,);", "has an empty parameter"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.instance);
        const std::string fault =
            MeshImport::StepSyntaxFault(std::string("ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(("
                                                    "'a'),'2;1');\nENDSEC;\nDATA;\n") +
                                        c.instance + "\nENDSEC;\nEND-ISO-10303-21;\n");
        if (*c.fault == '\0')
            EXPECT_EQ(fault, "");
        else
            EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
    }
    // Keywords in either case; the reader reads nothing after "END-ISO-10303-21;" and the rest
    // of the line after "ENDSTEP;", but the lines after that.
    const std::string body = "FILE_DESCRIPTION(('a'),'2;1');\nendsec;\ndata;\n#1=A(1);\nENDSEC;\n";
    EXPECT_EQ(MeshImport::StepSyntaxFault("iso-10303-21;\nheader;\n" + body +
                                          "END-ISO-10303-21; ' (,,\n,,\n"),
              "");
    EXPECT_EQ(MeshImport::StepSyntaxFault("ISO-10303-21;\nHEADER;\n" + body + "ENDSTEP; ' (,,\n"),
              "");
    EXPECT_EQ(MeshImport::StepSyntaxFault("ISO-10303-21;\nHEADER;\n" + body + "ENDSTEP;\n,,\n"),
              "the file at line 9 breaks the exchange syntax");
}
} // namespace
