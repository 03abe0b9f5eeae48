// The scatter plot without drawing: points, colours, sizes and the hover and selection
// states as the geometry renderer receives them, the shared frame and axes, the stored
// axis choice.
#include "foundation/multivariatedata/visualization/Visualization.h"

#include "PlotServices.h"
#include "foundation/multivariatedata/FloatColumn.h"
#include "foundation/multivariatedata/IntColumn.h"
#include "foundation/multivariatedata/StringColumn.h"
#include "projectfileio/DBAccessor.h"
#include "support/TempDir.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <sstream>

namespace
{
// A table of plain comma-separated lines, the kinds taken from the first data row as
// the CSV reader takes them (which wants three columns; plots take any number).
MVD::DataTable ReadTable(const std::string& csv)
{
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(csv);
    for (std::string line; std::getline(in, line);)
    {
        std::vector<std::string> fields;
        std::istringstream cells(line + ",");
        for (std::string cell; std::getline(cells, cell, ',');)
            fields.push_back(cell);
        lines.push_back(fields);
    }
    std::vector<std::shared_ptr<MVD::Column>> columns;
    for (size_t c = 0; c < lines[0].size(); ++c)
    {
        const std::string& first = lines[1][c];
        if (first.empty() || MVD::FloatColumn::IsNumber(first))
            columns.push_back(std::make_shared<MVD::FloatColumn>(lines[0][c]));
        else
            columns.push_back(std::make_shared<MVD::StringColumn>(lines[0][c]));
    }
    MVD::DataTable table("t", columns);
    for (size_t r = 1; r < lines.size(); ++r)
        table.AddRow(std::to_string(r - 1), lines[r]);
    return table;
}

struct Plot
{
    explicit Plot(const MVD::DataTable& table)
        : services(std::make_shared<PlotServices>()), view(services, table)
    {
    }
    // One frame; the vertices drawn as point spheres.
    std::vector<GeometryRenderer::Vertex> Frame()
    {
        services->renderer.Clear(false);
        view.Update();
        std::vector<GeometryRenderer::Vertex> points;
        for (int32_t index : services->renderer.GetSWCSphereIndices())
            points.push_back(services->renderer.GetVertices()[size_t(index)]);
        return points;
    }
    InteractiveSphere& Sphere(size_t i) { return *view.GetPoints().at(i).sphere; }

    std::shared_ptr<PlotServices> services;
    MVD::Visualization view;
};

} // namespace

TEST(VisualizationTest, ColumnsBecomeAxesAndColoursAsTheTableHoldsThem)
{
    const glm::ivec4 own(255, 30, 10, 255), red(255, 0, 0, 255), blue(0, 0, 255, 255),
        green(0, 255, 0, 255);
    const struct
    {
        const char* what;
        const char* csv;
        glm::ivec4 axes;
        std::vector<glm::vec3> positions;
        std::vector<glm::ivec4> colours;
    } cases[] = {
        {"two columns: no z axis and no colour",
         "a,b\n1,10\n3,20\n2,15\n",
         {0, 1, -1, -1},
         {{0, 0, 0}, {1, 1, 0}, {0.5f, 0.5f, 0}},
         {own, own, own}},
        {"one distinct value on an axis and as the colour",
         "a,b,c,d\n1,5,0,7\n3,5,2,7\n",
         {0, 1, 2, 3},
         {{0, 0, 0}, {1, 0, 1}},
         {red, red}},
        {"text colour categories run red, blue, green",
         "a,b,c,d\n0,0,0,b\n1,1,1,c\n2,2,2,a\n",
         {0, 1, 2, 3},
         {{0, 0, 0}, {0.5f, 0.5f, 0.5f}, {1, 1, 1}},
         {blue, green, red}},
        {"a single category colours red",
         "a,b,c,d\n0,0,0,x\n1,1,1,x\n",
         {0, 1, 2, 3},
         {{0, 0, 0}, {1, 1, 1}},
         {red, red}},
        {"text axes place categories by code",
         "a,b,c\nq,0,0\np,1,1\nr,2,2\n",
         {0, 1, 2, -1},
         {{0.5f, 0, 0}, {0, 0.5f, 0.5f}, {1, 1, 1}},
         {own, own, own}},
        {"numbers ramp over the colour column",
         "a,b,c,d\n0,0,0,0\n1,1,1,1\n2,2,2,4\n",
         {0, 1, 2, 3},
         {{0, 0, 0}, {0.5f, 0.5f, 0.5f}, {1, 1, 1}},
         {red, {127, 0, 127, 255}, green}},
        // A missing cell stays at the foot of its axis and keeps the plain colour
        // instead of standing at the missing marker, far outside the plot.
        {"missing cells",
         "a,b,c,d\n0,1,0,1\n4,x,,\n2,3,4,3\n",
         {0, 1, 2, 3},
         {{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 1}},
         {red, own, green}},
    };
    for (const auto& c : cases)
    {
        Plot plot(ReadTable(c.csv));
        EXPECT_EQ(plot.view.GetAxisIndex(), c.axes) << c.what;
        plot.view.CreateStack();
        ASSERT_EQ(plot.view.GetPoints().size(), c.positions.size()) << c.what;
        for (size_t i = 0; i < c.positions.size(); ++i)
        {
            const MVD::VisualizationPoint& point = plot.view.GetPoints()[i];
            EXPECT_LT(glm::distance(point.position, c.positions[i]), 1e-6f) << c.what << " " << i;
            EXPECT_EQ(point.color, c.colours[i]) << c.what << " " << i;
            EXPECT_TRUE(point.isValid);
            EXPECT_EQ(point.key, std::to_string(i));
        }
    }
}

TEST(VisualizationTest, IntColumnsAndRowKeysInByteWiseOrder)
{
    auto n = std::make_shared<MVD::IntColumn>("n");
    auto x = std::make_shared<MVD::FloatColumn>("x");
    MVD::DataTable table("t", {n, x});
    for (const char* key : {"0", "1", "2", "10"})
        table.AddRow(key, {key, "1.5"});
    Plot plot(table);
    plot.view.CreateStack();
    std::vector<std::string> keys;
    for (const MVD::VisualizationPoint& point : plot.view.GetPoints())
        keys.push_back(point.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"0", "1", "10", "2"}));
    EXPECT_FLOAT_EQ(plot.view.GetPoints()[2].position.x, 1.0f);
    EXPECT_FLOAT_EQ(plot.view.GetPoints()[3].position.x, 0.2f);
    EXPECT_EQ(plot.view.DescribePoint(plot.view.GetPoints()[3]),
              "<c#FFFF00FF>*n: </c>2\n<c#FFFF00FF>*x: </c>1.5\n");
}

TEST(VisualizationTest, PointSizesShrinkWithTheCountAndHapticsStopAtThirty)
{
    const struct
    {
        size_t n;
        float s, b;
    } sizes[] = {{2, 0.025f, 0.0275f}, {10, 0.01f, 0.011f}, {100, 0.002f, 0.008f}};
    for (const auto& c : sizes)
    {
        EXPECT_FLOAT_EQ(MVD::Visualization::PointSize(c.n), c.s) << c.n;
        EXPECT_FLOAT_EQ(MVD::Visualization::LargePointSize(c.n), c.b) << c.n;
    }
    for (const int rows : {29, 30})
    {
        std::string csv = "a,b,c\n";
        for (int r = 0; r < rows; ++r)
            csv += std::to_string(r) + ",1,2\n";
        Plot plot(ReadTable(csv));
        plot.view.CreateStack();
        EXPECT_EQ(plot.Sphere(0).GetHapticOnHover(), rows < 30) << rows;
        EXPECT_EQ(plot.Sphere(0).GetGrabPriority(), 1);
        EXPECT_EQ(plot.services->scene.GetGroup("MVD").size(), size_t(rows));
    }
}

TEST(VisualizationTest, HoverAndClicksFollowTheStatesOfThePlot)
{
    Plot plot(ReadTable("a,b,c,d\n0,0,0,0\n1,1,1,1\n2,2,2,2\n"));
    std::vector<MVD::VisualizationPoint> selected, hovered;
    plot.view.SetOnPointSelected([&](const MVD::VisualizationPoint& p) { selected.push_back(p); });
    plot.view.SetOnPointHovered([&](const MVD::VisualizationPoint& p) { hovered.push_back(p); });
    plot.view.CreateStack();
    const float s = MVD::Visualization::PointSize(3), b = MVD::Visualization::LargePointSize(3);
    const glm::ivec4 grey(100, 100, 100, 100);

    // Idle: every point in its own colour.
    std::vector<GeometryRenderer::Vertex> drawn = plot.Frame();
    ASSERT_EQ(drawn.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ(drawn[i].size, s);
        EXPECT_EQ(drawn[i].GetColour(), plot.view.GetPoints()[i].color);
    }
    EXPECT_FLOAT_EQ(plot.Sphere(1).GetRadius(), b);

    // Hovering: the hovered point large, the others small and grey; its text is made.
    plot.Sphere(1).onHoverBegin(false);
    ASSERT_EQ(hovered.size(), 1u);
    EXPECT_EQ(hovered.back().key, "1");
    EXPECT_EQ(plot.view.GetHovered(false).text.substr(0, 16), "<c#FFFF00FF>*a: ");
    EXPECT_FALSE(plot.view.GetHovered(true).isValid);
    drawn = plot.Frame();
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_FLOAT_EQ(drawn[1].size, b);
    EXPECT_EQ(drawn[1].GetColour(), plot.view.GetPoints()[1].color);
    for (size_t i : {0u, 2u})
    {
        EXPECT_FLOAT_EQ(drawn[i].size, 0.25f * s);
        EXPECT_EQ(drawn[i].GetColour(), grey);
    }

    // A click on the hovered point selects it: only it is drawn, hovers are ignored.
    plot.Sphere(1).onRelease();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected.back().key, "1");
    EXPECT_FALSE(plot.view.GetHovered(false).isValid);
    plot.Sphere(2).onHoverBegin(true);
    EXPECT_FALSE(plot.view.GetHovered(true).isValid);
    drawn = plot.Frame();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_FLOAT_EQ(drawn[0].size, b);
    EXPECT_EQ(drawn[0].GetColour(), plot.view.GetPoints()[1].color);

    // Clicking it again deselects it (the callback gets the empty point) and every point
    // is drawn again; a third click selects it again.
    plot.Sphere(1).onRelease();
    ASSERT_EQ(selected.size(), 2u);
    EXPECT_FALSE(selected.back().isValid);
    EXPECT_EQ(plot.Frame().size(), 3u);
    plot.Sphere(1).onRelease();
    ASSERT_EQ(selected.size(), 3u);
    EXPECT_EQ(selected.back().key, "1");

    // Releasing another object deselects; leaving the frame ends the hovers its spheres had.
    plot.Sphere(1).onDeselect();
    EXPECT_FALSE(plot.view.GetSelected().isValid);
    plot.Sphere(0).onHoverBegin(true);
    plot.Sphere(0).SetHoveredPrimary(true);
    plot.view.GetInteractiveObject()->onHoverEnd(true);
    EXPECT_FALSE(plot.view.GetHovered(true).isValid);
    EXPECT_FALSE(plot.Sphere(0).GetHoveredPrimary());
    EXPECT_FALSE(hovered.back().isValid);

    // Spheres of an earlier stack, still held by a tool, reach nothing.
    const std::shared_ptr<InteractiveSphere> stale = plot.view.GetPoints()[0].sphere;
    plot.view.CreateStack();
    stale->onHoverBegin(true);
    stale->onRelease();
    EXPECT_FALSE(plot.view.GetHovered(true).isValid);
    EXPECT_FALSE(plot.view.GetSelected().isValid);
}

TEST(VisualizationTest, RefreshEmptiesThePlotAndTheSharedColumns)
{
    MVD::DataTable table = ReadTable("a,b,c\n1,2,3\n4,5,6\n");
    Plot plot(table);
    plot.view.CreateStack();
    plot.Sphere(0).onHoverBegin(true);
    plot.view.Refresh();
    EXPECT_TRUE(plot.view.GetPoints().empty());
    EXPECT_FALSE(plot.view.GetHovered(true).isValid);
    EXPECT_TRUE(plot.services->scene.GetGroup("MVD").empty());
    for (const auto& column : table.GetColumns())
        EXPECT_EQ(column->GetSize(), 0u);
    // The frame still draws its grid and axes, but no point.
    EXPECT_TRUE(plot.Frame().empty());
    EXPECT_FALSE(plot.services->renderer.GetCylinderIndices().empty());

    // Rows added later show at the next frame.
    plot.view.GetDataTable().AddRow("0", {"1", "1", "1"});
    EXPECT_EQ(plot.Frame().size(), 1u);
    EXPECT_FALSE(plot.view.GetDataTable().GetRefreshNeeded());
}

TEST(VisualizationTest, AxisChoicesAreCheckedSharedAndAdopted)
{
    Plot plot(ReadTable("a,b,c\n1,2,3\n4,5,6\n"));
    plot.view.SetAxisColumn(3, 0);  // past the columns
    plot.view.SetAxisColumn(1, 4);  // no such slot
    plot.view.SetAxisColumn(1, -1); // no such slot
    EXPECT_EQ(plot.view.GetAxisIndex(), glm::ivec4(0, 1, 2, -1));
    EXPECT_TRUE(plot.services->axisIndices.empty());
    plot.view.SetAxisColumn(-1, 2);
    plot.view.SetAxisColumn(2, 3);
    EXPECT_EQ(plot.view.GetAxisIndex(), glm::ivec4(0, 1, -1, 2));
    ASSERT_EQ(plot.services->axisIndices.size(), 2u);
    EXPECT_EQ(plot.services->axisIndices.back(), glm::ivec4(0, 1, -1, 2));

    // A peer's choice naming a column this table lacks is not taken (it would build from
    // a column that is not there); one within the table is, and rebuilds the points.
    plot.view.CreateStack();
    plot.services->sharedAxes = glm::ivec4(1, 0, 7, 2);
    plot.Frame();
    EXPECT_EQ(plot.view.GetAxisIndex(), glm::ivec4(0, 1, -1, 2));
    plot.services->sharedAxes = glm::ivec4(2, 0, 1, -1);
    plot.Frame();
    EXPECT_EQ(plot.view.GetAxisIndex(), glm::ivec4(2, 0, 1, -1));
    EXPECT_FLOAT_EQ(plot.view.GetPoints()[1].position.x, 1.0f);
    // Unsynced, nothing is adopted or published.
    plot.view.SetIsSynced(false);
    plot.services->sharedAxes = glm::ivec4(0, 1, 2, -1);
    plot.Frame();
    plot.view.SetAxisColumn(0, 3);
    EXPECT_EQ(plot.view.GetAxisIndex(), glm::ivec4(2, 0, 1, 0));
    EXPECT_EQ(plot.services->axisIndices.size(), 2u);
}

TEST(VisualizationTest, TheFrameIsPublishedWhileHeldAndAdoptedOtherwise)
{
    Plot plot(ReadTable("a,b,c\n1,2,3\n4,5,6\n"));
    plot.view.CreateStack();
    const std::shared_ptr<InteractiveBox> box = plot.view.GetInteractiveObject();
    // Nothing shared yet (all zeros): the plot stays where its owner put it.
    const glm::mat4 placed = glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 2.0f, 3.0f));
    box->SetFromMatrix(placed);
    plot.Frame();
    EXPECT_EQ(box->GetModelMatrix(), placed);

    // Held: published every frame and once more after the release.
    box->SetGrabbed(true);
    box->SetMoved(true);
    plot.Frame();
    plot.Frame();
    box->SetGrabbed(false);
    plot.Frame();
    plot.Frame();
    EXPECT_EQ(plot.services->transforms.size(), 3u);
    EXPECT_FALSE(box->GetMoved());

    // Another participant's frame is taken, with its scale, and the spheres follow it.
    const glm::mat4 shared =
        glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(-1.0f, 0.0f, 2.0f)), glm::vec3(2.0f));
    plot.services->sharedTransform = shared;
    plot.Frame();
    EXPECT_FLOAT_EQ(box->GetScale(), 2.0f);
    EXPECT_LT(glm::distance(plot.Sphere(1).GetPosition(), glm::vec3(1.0f, 2.0f, 4.0f)), 1e-5f);
    EXPECT_LT(glm::distance(plot.view.ToWorld(glm::vec3(1.0f)), glm::vec3(1.0f, 2.0f, 4.0f)),
              1e-5f);

    // A hidden plot cannot be grabbed and draws nothing.
    plot.view.SetIsVisible(false);
    EXPECT_FALSE(box->GetEnabled());
    plot.Frame();
    EXPECT_TRUE(plot.services->renderer.GetVertices().empty());
}

TEST(VisualizationTest, TheStoredAxisChoiceFallsBackPerSlot)
{
    VeTest::TempDir dir;
    ProjectIO::DBAccessor db = ProjectIO::DBAccessor::Open(dir.Path() / "meta", true);
    const struct
    {
        glm::ivec4 stored, expected;
    } cases[] = {
        {{5, 1, 0, 2}, {0, 1, 0, 2}},
        {{0, 0, 0, 0}, {0, 1, 2, -1}}, // indistinguishable from none stored
        {{-1, 2, 9, 9}, {-1, 2, 2, -1}},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(db.SetNamedValue<glm::ivec4>("mvdAxisIndex", c.stored));
        Plot plot(ReadTable("a,b,c\n1,2,3\n"));
        plot.view.LoadAxisIndex(db);
        EXPECT_EQ(plot.view.GetAxisIndex(), c.expected);
        // A negative stored slot holds no column when the points are built.
        plot.view.CreateStack();
        EXPECT_EQ(plot.view.GetPoints().size(), 1u);
    }
}
