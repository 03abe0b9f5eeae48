// Mesh-review markers: the document with grades, times and directions and its stored form
// byte by byte, a review begun twice, undo strokes, erasing, bad documents, and the markers
// of the mesh under review drawn by the geometry renderer.
#include "foundation/meshreviewpointmanager/MeshReviewPointManager.h"
#include "foundation/meshreviewpointmanager/MeshReviewServices.h"

#include "configsettings/ConfigManager.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "support/ConfigSandbox.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <json/json.h>

namespace
{
class FakeMeshes : public MeshReviewServices
{
public:
    std::map<std::string, std::shared_ptr<MeshTag>> GetTags() const override { return tags; }
    bool GetMeshReviewMode() const override { return reviewMode; }
    std::shared_ptr<MeshTag> GetReviewedTag() const override { return reviewed; }
    glm::mat4 GetTransform() const override { return transform; }

    std::map<std::string, std::shared_ptr<MeshTag>> tags;
    bool reviewMode = true;
    std::shared_ptr<MeshTag> reviewed;
    glm::mat4 transform{1.0f};
};

std::shared_ptr<MeshTag> Tag(const std::string& name)
{
    auto tag = std::make_shared<MeshTag>();
    tag->name = name;
    return tag;
}

Json::Value Parse(const std::string& text)
{
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &errors)) << errors;
    return root;
}

class MeshReview : public testing::Test
{
protected:
    void SetUp() override
    {
        m_db = ProjectIO::DBAccessor::Open(m_folder.Path() / "meta", true);
        ASSERT_TRUE(m_db.IsOpen());
        m_meshes = std::make_shared<FakeMeshes>();
        m_cell = Tag("cell");
        m_nucleus = Tag("nucleus");
        m_meshes->tags = {{"cell", m_cell}, {"nucleus", m_nucleus}};
        m_meshes->reviewed = m_cell;
        m_review.InjectServices(m_meshes);
        m_review.InjectDB(m_db);
    }
    std::string Stored() const
    {
        std::string value;
        m_db.GetRaw("default::meshReview", value);
        return value;
    }

    VeTest::ConfigSandbox m_config;
    VeTest::TempDir m_folder;
    ProjectIO::DBAccessor m_db;
    std::shared_ptr<FakeMeshes> m_meshes;
    std::shared_ptr<MeshTag> m_cell, m_nucleus;
    MeshReviewPointManager m_review;
};
} // namespace

TEST_F(MeshReview, TheDocumentKeepsGradesTimesAndDirectionsAndIsStoredCompact)
{
    m_review.AddPoint({1.5f, 2.0f, -3.0f}, {0.0f, 0.0f, 1.0f}, 2, m_cell);
    m_review.AddPoint({0.25f, 0.0f, 0.0f}, 7, m_cell);
    m_review.AddPoint({4.0f, 4.0f, 4.0f}, 5, m_nucleus);
    m_cell->grade = 1;
    m_cell->reviewTime = 12.5f;
    m_nucleus->grade = 2;
    m_review.Update(nullptr);
    EXPECT_FALSE(m_review.GetIsDirty());

    // The stored value: an int32 length and JsonCpp's compact text with one line feed.
    const std::string stored = Stored();
    ASSERT_GT(stored.size(), 4u);
    int32_t length = 0;
    std::memcpy(&length, stored.data(), 4);
    const std::string text = stored.substr(4);
    EXPECT_EQ(size_t(length), text.size());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find(' '), std::string::npos) << text;
    const Json::Value document = Parse(text);
    ASSERT_EQ(document["meshReview"].size(), 2u);
    const Json::Value& cell = document["meshReview"][0]["label"].asString() == "cell"
                                  ? document["meshReview"][0]
                                  : document["meshReview"][1];
    EXPECT_EQ(cell["grade"].asString(), "Good");
    EXPECT_EQ(cell["reviewTime"].asDouble(), 12.5);
    ASSERT_EQ(cell["pointMarkers"].size(), 2u);
    EXPECT_EQ(cell["pointMarkers"][0]["direction_z"].asDouble(), 1.0);
    EXPECT_FALSE(cell["pointMarkers"][1].isMember("direction_x"));
    EXPECT_EQ(cell["pointMarkers"][1]["color"].asInt(), 7);

    // Read into a fresh manager and project: the same markers, grades and times.
    auto meshes = std::make_shared<FakeMeshes>();
    auto cellAgain = Tag("cell"), nucleusAgain = Tag("nucleus");
    meshes->tags = {{"cell", cellAgain}, {"nucleus", nucleusAgain}};
    MeshReviewPointManager again;
    again.InjectServices(meshes);
    again.InjectDB(m_db);
    ASSERT_TRUE(again.LoadFromDB());
    EXPECT_EQ(cellAgain->grade, 1);
    EXPECT_EQ(cellAgain->reviewTime, 12.5f);
    EXPECT_EQ(nucleusAgain->grade, 2);
    const std::vector<MeshReviewPoint> markers = again.GetPoints(cellAgain);
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0].position, glm::vec3(1.5f, 2.0f, -3.0f));
    EXPECT_EQ(markers[0].direction, glm::vec3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(markers[1].direction, glm::vec3(0.0f));
    // Each read marker counts twice, as one the tool places does.
    EXPECT_EQ(again.GetColorCounts().at(2), 2);
    EXPECT_EQ(again.GetIdCounter(), 3);
}

TEST_F(MeshReview, BeginningAReviewAgainDoesNotDuplicateTheMarkers)
{
    m_review.AddPoint({1.0f, 0.0f, 0.0f}, 1, m_cell);
    m_review.AddPoint({2.0f, 0.0f, 0.0f}, 1, m_cell);
    m_review.Update(nullptr);
    ASSERT_TRUE(m_review.LoadFromDB());
    ASSERT_TRUE(m_review.LoadFromDB());
    m_review.Update(nullptr);
    const std::vector<MeshReviewPoint> markers = m_review.GetPoints(m_cell);
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0].id, 0);
    EXPECT_EQ(markers[1].id, 1);
    // An id-based delete hits the one marker it names.
    m_review.DeletePoint(markers[0]);
    EXPECT_EQ(m_review.GetPoints(m_cell).size(), 1u);
    EXPECT_EQ(Parse(Stored().substr(4))["meshReview"][0]["pointMarkers"].size(), 2u);
    m_review.Update(nullptr);
    EXPECT_EQ(Parse(Stored().substr(4))["meshReview"][0]["pointMarkers"].size(), 1u);
    // A change made outside review mode is stored all the same.
    m_meshes->reviewMode = false;
    m_review.AddPoint({3.0f, 0.0f, 0.0f}, 2, m_cell);
    m_review.Update(nullptr);
    EXPECT_EQ(Parse(Stored().substr(4))["meshReview"][0]["pointMarkers"].size(), 2u);
    // A grade without markers is kept.
    m_nucleus->grade = 2;
    m_review.SetIsDirty(true);
    m_review.Update(nullptr);
    EXPECT_EQ(Parse(Stored().substr(4))["meshReview"].size(), 2u);
}

TEST_F(MeshReview, UndoRemovesTheLastStrokeAndTheEraserItsMarker)
{
    m_review.AddPoint({0.0f, 0.0f, 0.0f}, 1, m_cell);
    m_review.EndStroke(m_cell);
    m_review.AddPoint({1.0f, 0.0f, 0.0f}, 2, m_cell);
    m_review.AddPoint({2.0f, 0.0f, 0.0f}, 2, m_cell);
    m_review.EndStroke(m_cell);
    m_review.Undo(m_cell);
    ASSERT_EQ(m_review.GetPoints(m_cell).size(), 1u);
    EXPECT_EQ(m_review.GetPoints(m_cell)[0].id, 0);
    m_review.SetIsDirty(false);
    // The last marker now ends the first stroke: its group goes too; then nothing is left
    // to undo, but the change is marked.
    m_review.Undo(m_cell);
    EXPECT_TRUE(m_review.GetPoints(m_cell).empty());
    m_review.AddPoint({5.0f, 0.0f, 0.0f}, 3, m_cell);
    m_review.SetIsDirty(false);
    m_review.Undo(m_cell);
    EXPECT_EQ(m_review.GetPoints(m_cell).size(), 1u);
    EXPECT_TRUE(m_review.GetIsDirty());
    // Counts are not taken back.
    EXPECT_EQ(m_review.GetColorCounts().at(2), 2);

    // The eraser: the nearest marker of the mesh under review, the first of equal ones.
    m_review.AddPoint({7.0f, 0.0f, 0.0f}, 4, m_cell);
    const MeshReviewPoint nearest = m_review.GetClosestPoint({6.0f, 0.0f, 0.0f});
    EXPECT_EQ(nearest.id, 3);
    EXPECT_EQ(nearest.direction, glm::vec3(0.0f));
    m_review.DeletePoint(nearest);
    m_review.RemovePoint(nearest, m_cell);
    EXPECT_EQ(m_review.GetPoints(m_cell).size(), 1u);
    m_meshes->reviewed = m_nucleus;
    const MeshReviewPoint none = m_review.GetClosestPoint({});
    EXPECT_EQ(none.color, 9);
    EXPECT_EQ(none.id, -1);
    m_review.DeletePoint(none);
    EXPECT_EQ(m_review.GetPoints(m_cell).size(), 1u);
}

TEST_F(MeshReview, DocumentsOfTheWrongShapeAreReadAsFarAsTheyGo)
{
    VeTest::LogCapture log;
    const Json::Value document = Parse(R"({"meshReview": [
        {"label": "cell", "grade": "good", "reviewTime": "long", "pointMarkers": [
            {"color": 1, "x": 1, "y": 2, "z": 3},
            {"color": "red", "x": 1, "y": 2, "z": 3},
            {"color": 2, "x": [1], "y": 2, "z": 3},
            {"color": 3, "y": 2},
            5]},
        {"label": 7},
        {"label": "missing", "grade": "Bad"},
        "text",
        {"label": "nucleus", "grade": "Bad", "pointMarkers": {"color": 1}}]})");
    EXPECT_TRUE(m_review.IngestJSON(document));
    const std::vector<MeshReviewPoint> markers = m_review.GetPoints(m_cell);
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[1].position, glm::vec3(0.0f, 2.0f, 0.0f));
    EXPECT_EQ(m_cell->grade, 0);
    EXPECT_EQ(m_cell->reviewTime, 0.0f);
    EXPECT_EQ(m_nucleus->grade, 2);
    EXPECT_TRUE(log.Contains("left out")) << log.Text();
    EXPECT_TRUE(m_review.IngestJSON(Parse("[1, 2]")));
    EXPECT_TRUE(m_review.GetPoints(m_cell).empty());
    // A grade outside 0 to 2 is written as unreviewed. Entries come in no set order (the
    // graded nucleus is written too).
    m_cell->grade = 5;
    m_review.AddPoint({}, 1, m_cell);
    const Json::Value dumped = m_review.DumpJSON();
    std::string written;
    for (const Json::Value& entry : dumped["meshReview"])
        if (entry["label"].asString() == "cell")
            written = entry["grade"].asString();
    EXPECT_EQ(written, "Unreviewed");
    // A damaged stored value is no document.
    ASSERT_TRUE(m_db.SetNamedValue<std::string>("meshReview", "{\"meshReview\": ["));
    m_review.SetIsDirty(false);
    EXPECT_FALSE(m_review.LoadFromDB());
    EXPECT_FALSE(MeshReviewPointManager().LoadFromDB());
}

TEST_F(MeshReview, TheMarkersOfTheMeshUnderReviewAreDrawnInTheProjectsSpace)
{
    ConfigManager::SetFloatVariable("radiusMultiplier", 2.0f);
    m_meshes->transform = glm::translate(glm::mat4(1.0f), glm::vec3(10.0f, 0.0f, 0.0f));
    m_review.AddPoint({1.0f, 2.0f, 3.0f}, 3, m_cell);
    m_review.AddPoint({0.0f, 0.0f, 0.0f}, 7, m_cell);    // the eraser's colour: not drawn
    m_review.AddPoint({5.0f, 5.0f, 5.0f}, 1, m_nucleus); // not under review
    GeometryRenderer renderer;
    m_review.Update(&renderer);
    ASSERT_EQ(renderer.GetVertices().size(), 1u);
    EXPECT_EQ(renderer.GetVertices()[0].position, glm::vec3(11.0f, 2.0f, 3.0f));
    EXPECT_FLOAT_EQ(renderer.GetVertices()[0].size, 0.01f);
    EXPECT_EQ(renderer.GetVertices()[0].GetColour(), glm::ivec4(0, 240, 15, 255));
    EXPECT_EQ(renderer.GetPointIndices().size(), 1u);
    EXPECT_EQ(m_review.GetColorByID(7), glm::ivec3(250));
    EXPECT_EQ(m_review.GetColorByID(8), glm::ivec3(0));
    m_meshes->reviewMode = false;
    GeometryRenderer hidden;
    m_review.Update(&hidden);
    EXPECT_TRUE(hidden.GetVertices().empty());
}
