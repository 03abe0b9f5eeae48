#include "projectfileio/DBAccessor.h"
#include "projectfileio/DBHelpers.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <cstring>
#include <glm/glm.hpp>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace AnnotationRecords;
using ProjectIO::DBAccessor;

namespace
{
// Little-endian bytes of a sequence of int32 and float32 fields.
struct Bytes
{
    std::string out;
    Bytes& I(int32_t v)
    {
        out.append(reinterpret_cast<const char*>(&v), 4);
        return *this;
    }
    Bytes& F(float v)
    {
        out.append(reinterpret_cast<const char*>(&v), 4);
        return *this;
    }
};

struct Store
{
    VeTest::TempDir dir;
    DBAccessor db = DBAccessor::Open(dir / "s_meta", true);

    std::string Raw(const std::string& key) const
    {
        std::string v;
        EXPECT_TRUE(db.GetRaw(key, v)) << key;
        return v;
    }
};

Arrow SampleArrow(int id)
{
    Arrow a;
    a.a = glm::vec4(1, 2, 3, 1);
    a.b = glm::vec4(4, 5, 6, 1);
    a.threshold_along = glm::vec2(0.25f, 0.75f);
    a.color = glm::ivec4(10, 20, 30, 40);
    a.alternativeColor = glm::ivec4(255, 255, 255, 255);
    a.length = 5.196f;
    a.aRadius = 0.001f;
    a.bRadius = 0.02f;
    a.isSelected = true; // not stored
    a.id = id;
    return a;
}
} // namespace

// The byte forms the annotation managers, the world state and older projects share.
TEST(ProjectIORecordHelpers, RecordsHaveTheirExactByteForms)
{
    Store s;
    ASSERT_TRUE(s.db.IsOpen());

    ASSERT_TRUE(WriteDBColorPoint(s.db, "default::countingPoints::7",
                                  ColorPoint{glm::vec3(1.5f, -2, 3), 4, 7}));
    EXPECT_EQ(s.Raw("default::countingPoints::7"), Bytes().F(1.5f).F(-2).F(3).I(4).I(7).out);

    ASSERT_TRUE(WriteDBArrow(s.db, "default::arrowDecorations::3", SampleArrow(3)));
    Bytes arrow;
    arrow.F(1).F(2).F(3).F(1).F(4).F(5).F(6).F(1).F(0.25f).F(0.75f);
    arrow.I(10).I(20).I(30).I(40).I(255).I(255).I(255).I(255);
    arrow.F(5.196f).F(0.001f).F(0.02f).I(3);
    EXPECT_EQ(s.Raw("default::arrowDecorations::3").size(), 88u);
    EXPECT_EQ(s.Raw("default::arrowDecorations::3"), arrow.out);

    Box box;
    box.min = glm::vec4(-1, -2, -3, 1);
    box.max = glm::vec4(1, 2, 3, 1);
    box.color = glm::ivec4(1, 2, 3, 4);
    box.alternativeColor = glm::ivec4(5, 6, 7, 8);
    box.edgeRadius = 0.5f;
    box.id = 9;
    ASSERT_TRUE(WriteDBBox(s.db, "default::boxDecorations::9", box));
    Bytes boxBytes;
    boxBytes.F(-1).F(-2).F(-3).F(1).F(1).F(2).F(3).F(1).I(1).I(2).I(3).I(4).I(5).I(6).I(7).I(8);
    boxBytes.F(0.5f).I(9);
    EXPECT_EQ(s.Raw("default::boxDecorations::9"), boxBytes.out);
    EXPECT_EQ(boxBytes.out.size(), 72u);

    ASSERT_TRUE(WriteDBAnchor(s.db, "default::distanceMeasurements::1::2",
                              Anchor{glm::vec3(1, 2, 3), 4, 5}));
    EXPECT_EQ(s.Raw("default::distanceMeasurements::1::2"), Bytes().F(1).F(2).F(3).F(4).F(5).out);
    ASSERT_TRUE(WriteDBAngleAnchor(
        s.db, "default::angleMeasurements::1",
        AngleAnchor{glm::vec3(1, 2, 3), glm::vec3(4, 5, 6), glm::vec3(7, 8, 9), 90}));
    EXPECT_EQ(s.Raw("default::angleMeasurements::1"),
              Bytes().F(1).F(2).F(3).F(4).F(5).F(6).F(7).F(8).F(9).F(90).out);

    ASSERT_TRUE(WriteDBVec3List(s.db, "default::points", {glm::vec3(1, 2, 3), glm::vec3(4, 5, 6)}));
    EXPECT_EQ(s.Raw("default::points"), Bytes().I(2).F(1).F(2).F(3).F(4).F(5).F(6).out);

    ProofSession session;
    session.regionsProofed = 1;
    session.totalRegions = 2;
    session.additions = 3;
    session.deletions = 4;
    session.currentRegion = 5;
    session.stride = 6;
    session.originalCount = 7;
    session.finalCount = 8;
    session.predictedCount = 9;
    session.proofreadTime = 10;
    session.percentProofed = 11;
    session.sampleMean = 12;
    session.sampleStdDev = 13;
    session.marginOfError = 14;
    session.regionSize = glm::vec3(15, 16, 17);
    session.boxMin = glm::vec3(18, 19, 20);
    session.boxMax = glm::vec3(21, 22, 23);
    session.visitedRegions = {4, 1};
    session.regionOrigins = {glm::vec3(0.5f, 1.5f, 2.5f)};
    session.regionTime = {{4, 2.5f}, {1, 0.5f}};
    session.regionCount = {{1, 11}};
    ASSERT_TRUE(WriteDBProofSession(s.db, "default::proofSession", session));
    Bytes proof;
    for (int i = 1; i <= 8; ++i)
    {
        proof.I(i);
    }
    for (int i = 9; i <= 23; ++i)
    {
        proof.F(float(i));
    }
    proof.I(2).I(4).I(1);                 // visited regions, in visiting order
    proof.I(1).F(0.5f).F(1.5f).F(2.5f);   // region origins
    proof.I(2).I(1).F(0.5f).I(4).F(2.5f); // time per region, ascending keys
    proof.I(1).I(1).I(11);                // count per region
    EXPECT_EQ(s.Raw("default::proofSession"), proof.out);

    const ProofSession back = ReadDBProofSession(s.db, "default::proofSession", ProofSession());
    EXPECT_EQ(back.finalCount, 8);
    EXPECT_EQ(back.boxMax, glm::vec3(21, 22, 23));
    EXPECT_EQ(back.visitedRegions, (std::vector<int32_t>{4, 1}));
    EXPECT_EQ(back.regionOrigins, session.regionOrigins);
    EXPECT_EQ(back.regionTime, session.regionTime);
    EXPECT_EQ(back.regionCount, session.regionCount);
}

// Prefix reads give every record in key order (bytewise: 10 before 2), skipping empty
// values, and read what the writers wrote.
TEST(ProjectIORecordHelpers, PrefixReadsOfRecords)
{
    Store s;
    for (int id : {2, 10, 1})
    {
        ASSERT_TRUE(WriteDBArrow(s.db, "default::arrowDecorations::" + std::to_string(id),
                                 SampleArrow(id)));
        ASSERT_TRUE(WriteDBColorPoint(s.db, "default::countingPoints::" + std::to_string(id),
                                      ColorPoint{glm::vec3(float(id)), id % 3, id}));
    }
    ASSERT_TRUE(s.db.PutRaw("default::arrowDecorations::5", "")); // skipped
    ASSERT_TRUE(WriteDBBox(s.db, "other::boxDecorations::1", Box()));

    const auto arrows = s.db.GetDirectoryValues<Arrow>("default::arrowDecorations::");
    ASSERT_EQ(arrows.size(), 3u);
    EXPECT_EQ(arrows[0].first, "default::arrowDecorations::1");
    EXPECT_EQ(arrows[1].first, "default::arrowDecorations::10");
    EXPECT_EQ(arrows[2].first, "default::arrowDecorations::2");
    EXPECT_EQ(arrows[1].second.id, 10);
    EXPECT_EQ(arrows[1].second.color, glm::ivec4(10, 20, 30, 40));
    EXPECT_FLOAT_EQ(arrows[1].second.bRadius, 0.02f);
    EXPECT_FALSE(arrows[1].second.isSelected);

    const auto points = s.db.GetDirectoryValues<ColorPoint>("default::countingPoints::");
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[2].second.uniqueID, 2);
    EXPECT_EQ(points[2].second.position, glm::vec3(2.0f));

    EXPECT_TRUE(s.db.GetDirectoryValues<Box>("default::boxDecorations::").empty());
    EXPECT_EQ(s.db.GetDirectoryValues<Box>("other::boxDecorations::").size(), 1u);
}

// Lists of vectors: the default when absent; a damaged record is reported and also
// gives the default instead of stopping the caller.
TEST(ProjectIORecordHelpers, ListReadsAndDamagedRecords)
{
    Store s;
    const std::vector<glm::vec4> fallback(3, glm::vec4(7.0f));
    EXPECT_EQ(ReadDBVec4List(s.db, "default::cutPlanesColorList", fallback), fallback);
    EXPECT_TRUE(ReadDBVec3List(s.db, "default::absent", {}).empty());

    const std::vector<glm::vec4> colours = {glm::vec4(255, 51, 51, 255), glm::vec4(0, 102, 0, 255)};
    ASSERT_TRUE(s.db.SetValue("default::cutPlanesColorList", colours));
    EXPECT_EQ(s.Raw("default::cutPlanesColorList"),
              Bytes().I(2).F(255).F(51).F(51).F(255).F(0).F(102).F(0).F(255).out);
    EXPECT_EQ(ReadDBVec4List(s.db, "default::cutPlanesColorList", fallback), colours);

    struct Case
    {
        const char* key;
        std::string bytes;
    };
    const Case damaged[] = {
        {"default::cutPlanesColorList", Bytes().I(2).F(1).F(2).F(3).F(4).F(5).out}, // short
        {"default::cutPlanesColorList", std::string("\x01\x00", 2)},                // no count
        {"default::cutPlanesColorList", Bytes().I(-1).out},                         // negative
    };
    for (const Case& c : damaged)
    {
        VeTest::LogCapture log;
        ASSERT_TRUE(s.db.PutRaw(c.key, c.bytes));
        EXPECT_EQ(ReadDBVec4List(s.db, c.key, fallback), fallback);
        EXPECT_TRUE(log.Contains("default::cutPlanesColorList")) << log.Text();
    }

    VeTest::LogCapture log;
    ASSERT_TRUE(s.db.PutRaw("default::proofSession", Bytes().I(1).I(2).out));
    ProofSession fallbackSession;
    fallbackSession.stride = 1;
    EXPECT_EQ(ReadDBProofSession(s.db, "default::proofSession", fallbackSession).stride, 1);
    ASSERT_TRUE(s.db.PutRaw("default::points", Bytes().I(2).F(1).F(2).F(3).out));
    EXPECT_EQ(ReadDBVec3List(s.db, "default::points", {glm::vec3(9.0f)}),
              (std::vector<glm::vec3>{glm::vec3(9.0f)}));
    EXPECT_TRUE(log.Contains("damaged"));
}
