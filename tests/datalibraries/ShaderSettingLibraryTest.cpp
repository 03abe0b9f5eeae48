#include "datalibraries/ShaderSettingLibrary.h"
#include "LibraryTestSupport.h"
#include "datalibraries/detail/ShaderSettingRecords.h"

#include <cstring>

namespace
{
using namespace LibraryTests;

std::string Int32Bytes(int32_t value)
{
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

// A project whose current experiment is `experiment` (made when it is not "default").
ProjectIO::Project OpenWithExperiment(const fs::path& folder, const std::string& name,
                                      const std::string& experiment)
{
    const fs::path path = MakeProject(folder, name, {experiment});
    ProjectIO::Project project = ProjectIO::OpenProject(path);
    EXPECT_TRUE(project.UseExperiment(experiment));
    return project;
}

using ShaderSettingLibraryTest = LibraryTest;

TEST_F(ShaderSettingLibraryTest, APresetOfOneExperimentLandsUnderAnotherProjectsExperiment)
{
    ProjectIO::Project source = OpenWithExperiment(m_sandbox.Home(), "source", "A");
    ProjectIO::DBAccessor from = source.GetDBAccessor();
    ASSERT_TRUE(from.SetValue<std::string>("A::activeRenderer", "Volume"));
    ASSERT_TRUE(from.PutRaw("A::palette", Int32Bytes(7) + "rest"));
    ASSERT_TRUE(from.SetValue<std::string>("A::renders::Volume::window", "0.2 0.8"));
    ASSERT_TRUE(from.SetValue<std::string>("A::renders::MIP::gamma", "1.5"));
    ASSERT_TRUE(from.PutRaw("A::renders::empty", ""));
    ASSERT_TRUE(from.SetValue<std::vector<int32_t>>("A::colorSwitch::", {1, 0, 2}));

    ProjectIO::Project target = OpenWithExperiment(m_sandbox.Home(), "target", "B");
    ProjectIO::DBAccessor to = target.GetDBAccessor();
    ASSERT_TRUE(to.SetValue<std::string>("B::renders::Volume::kept", "stays"));

    ShaderSettingLibrary library;
    library.ReloadLibrary();
    EXPECT_TRUE(fs::is_directory(Root() / "shaderSettings"));
    library.ReloadLibrary();
    EXPECT_TRUE(library.AddShaderSetting("Look", source));
    library.LoadShaderSetting("Look", target);
    EXPECT_EQ(to.GetValue<std::string>("B::activeRenderer", ""), "Volume");
    std::string palette;
    ASSERT_TRUE(to.GetRaw("B::palette", palette));
    EXPECT_EQ(palette, Int32Bytes(7));
    EXPECT_EQ(to.GetValue<std::string>("B::renders::Volume::window", ""), "0.2 0.8");
    EXPECT_EQ(to.GetValue<std::string>("B::renders::MIP::gamma", ""), "1.5");
    EXPECT_EQ(to.GetValue<std::string>("B::renders::Volume::kept", ""), "stays");
    EXPECT_FALSE(to.Exists("B::renders::empty"));
    EXPECT_EQ(to.GetValue<std::vector<int32_t>>("B::colorSwitch::", {}),
              (std::vector<int32_t>{1, 0, 2}));

    // A project without values gives an empty preset whose palette is four zero bytes.
    ProjectIO::Project blank = OpenWithExperiment(m_sandbox.Home(), "blank", "C");
    library.AddShaderSetting("Blank", blank);
    library.LoadShaderSetting("Blank", target);
    ASSERT_TRUE(to.GetRaw("B::palette", palette));
    EXPECT_EQ(palette, std::string(4, '\0'));

    ShaderSettingLibrary reread;
    reread.ReloadLibrary();
    EXPECT_EQ(reread.GetShaderSettingNames(), (std::vector<std::string>{"Look", "Blank"}));
    reread.IncreasePosition("Look");
    EXPECT_EQ(reread.GetShaderSettingNames(), (std::vector<std::string>{"Blank", "Look"}));
    reread.RemoveShaderSetting("Blank");
    reread.RemoveShaderSetting("Look");
    EXPECT_EQ(ReadBytes(Root() / "shaderSettings/ShaderSettingRecords.bin"), Int32Bytes(0));
}

TEST_F(ShaderSettingLibraryTest, AnExperimentNamedWithTheWordRendersKeepsItsRenderPaths)
{
    for (const std::string experiment : {"tenders-renders", "renders"})
    {
        SCOPED_TRACE(experiment);
        const fs::path projects = m_sandbox.Home() / experiment;
        ProjectIO::Project source = OpenWithExperiment(projects, "source", experiment);
        ProjectIO::DBAccessor from = source.GetDBAccessor();
        ASSERT_TRUE(from.SetValue<std::string>(experiment + "::renders::Volume::window", "0.3"));
        ProjectIO::Project target = OpenWithExperiment(projects, "target", "B");
        ShaderSettingLibrary library;
        library.ReloadLibrary();
        ASSERT_TRUE(library.AddShaderSetting("Look", source));
        library.LoadShaderSetting("Look", target);
        EXPECT_EQ(target.GetDBAccessor().GetValue<std::string>("B::renders::Volume::window", ""),
                  "0.3");
        library.RemoveShaderSetting("Look");
    }
}

TEST_F(ShaderSettingLibraryTest, VersionOneRecordsKeepTheTargetsColourSwitchAndRoundTrip)
{
    ShaderSettingRecord old;
    old.version = 1;
    old.name = "Old";
    old.activeRenderer = "MIP";
    old.palette = 3;
    old.renders = {{"x::renders::MIP::gamma", "2"}, {"no render key", "skipped"}};
    ShaderSettingRecord current;
    current.name = "Old";
    current.colorSwitch = {4};
    const std::string bytes = DataLibraries::WriteShaderSettingRecords({old, current});
    const std::string expected = Int32Bytes(2) + Int32Bytes(1) + Int32Bytes(3) + "Old" +
                                 Int32Bytes(3) + "MIP" + Int32Bytes(3) + Int32Bytes(2) +
                                 Int32Bytes(22) + "x::renders::MIP::gamma" + Int32Bytes(1) + "2" +
                                 Int32Bytes(13) + "no render key" + Int32Bytes(7) + "skipped" +
                                 Int32Bytes(2) + Int32Bytes(3) + "Old" + Int32Bytes(0) +
                                 Int32Bytes(0) + Int32Bytes(0) + Int32Bytes(1) + Int32Bytes(4);
    EXPECT_EQ(bytes, expected);
    WriteBytes(Root() / "shaderSettings/ShaderSettingRecords.bin", bytes);

    ProjectIO::Project target = OpenWithExperiment(m_sandbox.Home(), "target", "B");
    ProjectIO::DBAccessor to = target.GetDBAccessor();
    ASSERT_TRUE(to.SetValue<std::vector<int32_t>>("B::colorSwitch::", {9, 9}));
    ShaderSettingLibrary library;
    library.ReloadLibrary();
    EXPECT_TRUE(library.HasShaderSetting("Old"));
    library.LoadShaderSetting("Old", target);
    EXPECT_EQ(to.GetValue<std::string>("B::renders::MIP::gamma", ""), "2");
    EXPECT_EQ(to.GetValue<std::vector<int32_t>>("B::colorSwitch::", {}),
              (std::vector<int32_t>{9, 9}));
    EXPECT_TRUE(m_log.Contains("names no render"));
    // Written back as it was read.
    library.IncreasePosition("Old");
    library.IncreasePosition("Old");
    library.DecreasePosition("Old");
    EXPECT_EQ(ReadBytes(Root() / "shaderSettings/ShaderSettingRecords.bin"), bytes);
    // The first of two presets of one name is the one removed.
    library.RemoveShaderSetting("Old");
    EXPECT_EQ(ReadBytes(Root() / "shaderSettings/ShaderSettingRecords.bin"),
              DataLibraries::WriteShaderSettingRecords({current}));
}

TEST_F(ShaderSettingLibraryTest, DamagedRecordFilesAreKeptAndTheLibraryOpensEmpty)
{
    ShaderSettingRecord record;
    record.name = "Look";
    record.renders = {{"A::renders::x", "1"}};
    record.colorSwitch = {1, 2};
    const std::string good = DataLibraries::WriteShaderSettingRecords({record});
    std::string hugeRenders = good;
    const int32_t huge = 0x7fffffff;
    std::memcpy(hugeRenders.data() + 4 + 4 + 8 + 4 + 4 + 4, &huge, 4);
    const std::string damaged[] = {
        good.substr(0, good.size() - 1),
        Int32Bytes(-1),
        Int32Bytes(0x7fffffff) + std::string(40, '\0'),
        hugeRenders,
    };
    for (const std::string& bytes : damaged)
    {
        fs::remove_all(Root());
        WriteBytes(Root() / "shaderSettings/ShaderSettingRecords.bin", bytes);
        m_log.Clear();
        ShaderSettingLibrary library;
        library.ReloadLibrary();
        EXPECT_TRUE(library.GetShaderSettingNames().empty());
        EXPECT_TRUE(m_log.Contains("cannot be read"));
        EXPECT_EQ(ReadBytes(Root() / "shaderSettings/ShaderSettingRecords.bin"), bytes);
    }
    ASSERT_TRUE(DataLibraries::ParseShaderSettingRecords(good));
    EXPECT_EQ(DataLibraries::ParseShaderSettingRecords(good)->front().colorSwitch,
              (std::vector<int32_t>{1, 2}));
}
} // namespace
