#include "ProjectTestUtil.h"
#include "foundation/multivariatedata/FloatColumn.h"
#include "foundation/multivariatedata/StringColumn.h"
#include "projectfileio/MultivariateDataLoader.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"
#include "support/TempDir.h"

#include <fstream>

using namespace ProjectIO;
using namespace ProjectTest;

namespace
{
struct MvdFixture
{
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    VeTest::MessageBoxScript boxes;
    std::filesystem::path path = dir / "m" / "m.veg";
    Project project;
    MvdFixture()
    {
        Convert(dir.Path(), "m", Raster::R8, glm::ivec3(8), 1, 1);
        project = OpenProject(path);
        project.GetDBAccessor().SetValue<std::string>("::dirs::exp2", "exp2");
    }
    std::string File(const std::string& name, const std::string& text) const
    {
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    }
    void Reopen()
    {
        project.Close();
        project = OpenProject(path);
    }
    std::vector<std::string> Keys(const std::string& experiment) const
    {
        std::vector<std::string> keys;
        project.GetDBAccessor().ForEach(
            [&](const std::string& key, const std::string&)
            {
                if (key.starts_with(experiment + "::m"))
                    keys.push_back(key);
                return true;
            });
        return keys;
    }
};

TEST(MultivariateDataTest, AnImportIsStoredNamedAndCountedAndReadBackAfterReopening)
{
    MvdFixture f;
    std::string text = "id,region,volume\n";
    for (int row = 0; row < 25; ++row)
        text += std::to_string(row) + ",r" + std::to_string(row % 3) + "," +
                std::to_string(row * 0.5) + "\n";
    const std::string cells = f.File("cells.csv", text);
    ASSERT_TRUE(f.project.ImportMultivariateDataCSV("default", cells));
    EXPECT_EQ(f.project.GetNumberOfMVDPoints("default"), 25);
    f.Reopen();
    EXPECT_EQ(f.project.GetNumberOfMVDPoints("default"), 25);
    DBAccessor db = f.project.GetDBAccessor();
    EXPECT_EQ(db.GetNamedValue<std::string>("mvdName", ""), "cells");
    const MVD::DataTable table = MVD::Loader(db).LoadDataTable("cells");
    ASSERT_EQ(table.GetColumns().size(), 3u);
    EXPECT_EQ(table.GetName(), "cells");
    EXPECT_EQ(table.GetTypes(), (std::vector<int>{0, 2, 0}));
    // Each row of the file reads back whole under its own number (row 10 is not the
    // third in the byte order of the keys).
    const auto& id = dynamic_cast<const MVD::FloatColumn&>(*table.GetColumns()[0]);
    const auto& region = dynamic_cast<const MVD::StringColumn&>(*table.GetColumns()[1]);
    const auto& volume = dynamic_cast<const MVD::FloatColumn&>(*table.GetColumns()[2]);
    for (int row = 0; row < 25; ++row)
    {
        EXPECT_EQ(id.GetValues().at(std::to_string(row)), float(row));
        // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on a
        // path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
        EXPECT_EQ(region.GetText(std::to_string(row)), "r" + std::to_string(row % 3));
#pragma GCC diagnostic pop
        EXPECT_EQ(volume.GetValues().at(std::to_string(row)), row * 0.5f);
    }
    EXPECT_EQ(volume.GetMax(), 12.0f);
    EXPECT_EQ(MVD::Loader(db).LoadDataTable("never").GetColumns().size(), 0u);

    // A second data set, in another experiment too; deleting removes every table of
    // the experiment and both entries, and leaves the other experiment alone.
    ASSERT_TRUE(
        f.project.ImportMultivariateDataCSV("default", f.File("more.tsv.csv", "a,b,c\n1,2,3\n")));
    EXPECT_EQ(f.project.GetNumberOfMVDPoints("default"), 1);
    EXPECT_EQ(db.GetNamedValue<std::string>("mvdName", ""), "more.tsv");
    ASSERT_TRUE(f.project.ImportMultivariateDataCSV("exp2", cells));
    EXPECT_EQ(f.Keys("default").size(), 4u);
    EXPECT_TRUE(f.project.DeleteMultivariateData("default"));
    EXPECT_TRUE(f.Keys("default").empty());
    EXPECT_EQ(f.project.GetNumberOfMVDPoints("default"), 0);
    EXPECT_EQ(f.project.GetNumberOfMVDPoints("exp2"), 25);
    EXPECT_EQ(f.Keys("exp2").size(), 3u);
}

TEST(MultivariateDataTest, AFailedImportLeavesTheEarlierDataSetInView)
{
    MvdFixture f;
    ASSERT_TRUE(f.project.ImportMultivariateDataCSV("default",
                                                    f.File("cells.csv", "a,b,c\n1,2,3\n4,5,6\n")));
    const std::vector<std::string> before = f.Keys("default");
    const struct
    {
        const char* what;
        std::string path;
        const char* logged;
    } failures[] = {
        {"missing file", (f.dir / "missing.csv").string(),
         "Path provided to MVD::Loader::IngestFromCSV could not be used to open file."},
        {"two columns", f.File("two.csv", "a,b\n1,2\n"),
         "CSV must contain at least 3 columns, delimited by commas."},
        {"a long row", f.File("long.csv", "a,b,c\n1,2,3\n1,2,3,4\n"), "Line 3 has 4 fields"},
        {"a number beyond floats", f.File("huge.csv", "a,b,c\n1,2,1e40\n"), "out of range"},
        {"an empty file", f.File("empty.csv", ""), "empty.csv is empty; nothing was imported."},
        {"blank lines", f.File("blank.csv", "\n \r\n"), "is empty; nothing was imported."},
    };
    for (const auto& c : failures)
    {
        f.log.Clear();
        EXPECT_FALSE(f.project.ImportMultivariateDataCSV("default", c.path)) << c.what;
        EXPECT_TRUE(f.log.Contains(c.logged)) << c.what;
        EXPECT_EQ(f.project.GetDBAccessor().GetNamedValue<std::string>("mvdName", ""), "cells");
    }
    EXPECT_EQ(f.boxes.Count(), 1u); // the message of the two-column file
    EXPECT_EQ(f.project.GetNumberOfMVDPoints("default"), 2);
    EXPECT_EQ(f.Keys("default"), before);

    // Writes the store refuses are failures: a key beyond its limit, no store at all.
    const std::string longExperiment(1000, 'e');
    f.project.GetDBAccessor().SetValue<std::string>("::dirs::" + longExperiment, longExperiment);
    const std::string good = f.File("good.csv", "a,b,c\n1,2,3\n");
    EXPECT_FALSE(f.project.ImportMultivariateDataCSV(longExperiment, good));
    EXPECT_TRUE(f.Keys(longExperiment).empty());
    EXPECT_FALSE(MVD::Loader(DBAccessor()).IngestFromCSV(good, true));
    f.project.GetDBAccessor().GetExperiment() = "default";

    // An experiment that does not exist refuses all three.
    EXPECT_FALSE(f.project.ImportMultivariateDataCSV("missing", f.File("x.csv", "a,b,c\n1,2,3\n")));
    EXPECT_EQ(f.project.GetNumberOfMVDPoints("missing"), 0);
    EXPECT_FALSE(f.project.DeleteMultivariateData("missing"));
    EXPECT_EQ(f.project.GetNumberOfMVDPoints("default"), 2);
}
} // namespace
