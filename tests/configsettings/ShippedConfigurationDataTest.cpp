#include "configsettings/ConfigFiles.h"
#include "configsettings/ConfigManager.h"
#include "configsettings/detail/ConfigXml.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "support/FileContents.h"
#include "support/LogCapture.h"
#include "support/ProjectPaths.h"
#include "support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace
{
// Every setting the engine reads, by type: each needs its default in the
// shipped "DefaultVarConfig.xml".
const char* const kBools[] = {"advanceFrameOnRelease",
                              "autoCountUseLowRes",
                              "autoCountVROff",
                              "cameraToolSkipConfirmation",
                              "childWindow",
                              "colorMeshesByLabel",
                              "componentColoring",
                              "cutMesh",
                              "cutplaneMaskInteraction",
                              "cutSWC",
                              "cylinderPreviewSWC",
                              "demoMode",
                              "dilateCurrentMask",
                              "distanceFade",
                              "dvrStressTest",
                              "enablePDBInteraction",
                              "enableSubtitles",
                              "eraseCurrentMask",
                              "eraseEntireOnionSeries",
                              "forceIsotropicity",
                              "FXAA",
                              "highResCameraCapture",
                              "interpolateVoxels",
                              "isPrimaryWristHand",
                              "lockRadiusL",
                              "lockRadiusR",
                              "loopControl",
                              "maskBlank",
                              "mcConnectedComponents",
                              "mcSegmentation",
                              "mcSimpl",
                              "measureLineSegments",
                              "measureWithinCutplanes",
                              "meshTexLuminanceOn",
                              "MSAA",
                              "overwriteExistingMaskOnly",
                              "pdbChainColoring",
                              "positiveMask",
                              "primaryFreeFly",
                              "primaryRadialMenuTouchpadMode",
                              "primarySwipeToRotate",
                              "primaryTeleport",
                              "rayCastOnLaunch",
                              "renderMeshBackFaces",
                              "renderScaleBar",
                              "RenderToolsForScreenshot",
                              "scaleBar",
                              "sendUsageReports",
                              "secondaryFreeFly",
                              "secondaryRadialMenuTouchpadMode",
                              "secondarySwipeToRotate",
                              "secondaryTeleport",
                              "shinySurfaces",
                              "showAllPlanes",
                              "showAllProofPoints",
                              "showBoundingBox",
                              "showButtonLabels",
                              "showCitation",
                              "showLabels",
                              "showLastCountResult",
                              "showOnionSeriesNumbers",
                              "showOnionTrails",
                              "showPatchL",
                              "showPatchR",
                              "showPresentationsInMainMenu",
                              "showProofRegionOvelap",
                              "showSubBoundBoxs",
                              "showThresholdedMasks",
                              "SingleScript",
                              "snapToAxis",
                              "splitEyeDisplay",
                              "swcCutL",
                              "swcCutR",
                              "toggleFixedLocation",
                              "uploadConfigToCloud",
                              "useAutoRoomBrightness",
                              "useColorBlindMode",
                              "useHighDataQuality",
                              "useHighestMeshTagOpacity",
                              "useMSAA",
                              "useProjectGridView",
                              "useSlabClippingL",
                              "useSlabClippingR",
                              "useSpatialAudio",
                              "watertight"};
const char* const kInts[] = {"assistedTracingCh.L",
                             "assistedTracingCh.R",
                             "autoCountChn",
                             "avatarColorARGB",
                             "avatarEmotion",
                             "avatarGlbVersion",
                             "cameraHorizontalRes",
                             "captureFrameRate",
                             "captureResolution",
                             "dicomMovePort",
                             "dicomTimeout",
                             "dilateDirLock",
                             "greenScreenColorARGB",
                             "imagingPlaneFor2DSegmentation",
                             "localUDP",
                             "maxLevel",
                             "multiplayerUDPPort",
                             "ROIBrushType",
                             "shollRadiusInterval",
                             "skyboxID",
                             "softwareVideoMemoryKB",
                             "sliceDistL",
                             "sliceDistR",
                             "sliceSizeL",
                             "sliceSizeR",
                             "stereoResolution",
                             "teleprompterFontSize",
                             "videoCaptureResolution"};
const char* const kFloats[] = {
    "autoCountKernel",     "blockStop",           "cameraSmoothing",     "captureBitRateMbps",
    "controllerSmoothing", "cutplaneAngleOffset", "headClippingRadius",  "mcDepth",
    "mcSmoothness",        "menuBrightness",      "mirrorSize",          "narratorVolume",
    "patchSizeL",          "patchSizeR",          "radiusMultiplier",    "roomBrightness",
    "scrollSpeed",         "skyboxBrightness",    "slabWidthL",          "slabWidthR",
    "slicePatchSizeL",     "slicePatchSizeR",     "surfaceCutOffset",    "timelineZoomL",
    "timelineZoomR",       "veFindCellSize",      "voxelDistortionCoeff"};
const char* const kVec2s[] = {"podiumOffset"};
const char* const kVec3s[] = {"lastDronePosition", "teleprompterPosition"};
const char* const kStrings[] = {"activeSupplementalDirectory",
                                "aeTitle",
                                "audioEncryptionKey",
                                "classroomAccountKey",
                                "classroomClientSecret",
                                "avatarAffiliation",
                                "avatarGlbURL",
                                "avatarHostAllowList",
                                "avatarName",
                                "catalogueSupportEmail",
                                "cloudEndpoints",
                                "cloudMachinesRegion",
                                "cloudStorageBucket",
                                "cloudStorageRegion",
                                "defaultAudioInput",
                                "defaultAudioOutput",
                                "dicomServerJsonStr",
                                "exhibitModeKeywords",
                                "httpCAFile",
                                "serviceBaseUrls",
                                "swcTypes",
                                "updateSigningKey",
                                "usageFileKey",
                                "videoCaptureMode",
                                "voiceCommandLogKey"};

const fs::path kData = fs::path(VE_PROJECT_DIR) / "data";

using VeTest::ReadText;

template <typename T, size_t N>
void ExpectAll(const VariableConfigurations::Maps& maps, const char* const (&names)[N])
{
    for (const char* name : names)
    {
        EXPECT_EQ(maps.Of<T>().count(VariableConfigurations::Key(name)), 1u) << name;
    }
}
} // namespace

TEST(ShippedConfigurationData, DefaultsAreSoundAndCoverEverySettingOnce)
{
    const std::string text = ReadText(kData / "DefaultVarConfig.xml");
    VariableConfigurations::Maps maps;
    const auto report = ConfigXml::Parse(text, maps);
    EXPECT_FALSE(report.Damaged()) << report.problem;
    EXPECT_EQ(report.unknownTags, 0u);

    ExpectAll<bool>(maps, kBools);
    ExpectAll<int32_t>(maps, kInts);
    ExpectAll<float>(maps, kFloats);
    ExpectAll<glm::vec2>(maps, kVec2s);
    ExpectAll<glm::vec3>(maps, kVec3s);
    ExpectAll<std::string>(maps, kStrings);
    const size_t listed = std::size(kBools) + std::size(kInts) + std::size(kFloats) +
                          std::size(kVec2s) + std::size(kVec3s) + std::size(kStrings);
    EXPECT_EQ(maps.VariableCount(), listed) << "no setting twice, none unlisted";
    EXPECT_EQ(maps.names.size(), listed) << "no name in two types";
}

TEST(ShippedConfigurationData, FirstStartWithTheShippedFilesReadsEverySettingQuietly)
{
    VeTest::TempDir dir;
    ConfigFiles::SetSettingsFolder(dir.Path());
    ConfigFiles::SetResourceReader(ConfigFiles::FolderReader(kData));
    ConfigManager::m_variables.Clear();
    ConfigManager::m_constants.Clear();
    VeTest::LogCapture log;

    ConfigManager::LoadConfig();
    for (const char* name : kBools)
        ConfigManager::GetBoolVariable(name);
    for (const char* name : kInts)
        ConfigManager::GetIntVariable(name);
    for (const char* name : kFloats)
        ConfigManager::GetFloatVariable(name);
    for (const char* name : kVec2s)
        ConfigManager::GetVec2Variable(name);
    for (const char* name : kVec3s)
        ConfigManager::GetVec3Variable(name);
    for (const char* name : kStrings)
        ConfigManager::GetStringVariable(name);
    EXPECT_EQ(log.Text(), "");
    EXPECT_EQ(ConfigManager::GetStringVariable("videoCaptureMode"), "Normal");
    EXPECT_EQ(ConfigManager::GetIntVariable("localUDP"), 0);
    EXPECT_EQ(ConfigManager::GetIntVariable("multiplayerUDPPort"), 80);

    VariableConfigurations::Maps constants;
    const auto report = ConfigXml::Parse(ReadText(kData / "ConstantsConfig.xml"), constants);
    EXPECT_FALSE(report.Damaged()) << report.problem;

    ConfigManager::m_variables.Clear();
    ConfigFiles::SetSettingsFolder({});
    ConfigFiles::SetResourceReader({});
}

TEST(ShippedConfigurationData, ByDefaultSettingsLiveInLocalAppDataAndDefaultsAmongTheResources)
{
    VeTest::TempDir dir;
    const char* previous = std::getenv("XDG_STATE_HOME");
    const std::string saved = previous ? previous : "";
    setenv("XDG_STATE_HOME", dir.Path().c_str(), 1);
    Qe::FileSystem::AddResourcesSearchPath(kData);
    ConfigManager::m_variables.Clear();

    ConfigManager::LoadConfig();
    const fs::path expected =
        Qe::FileSystem::GetAbsolutePath("config.xml", Qe::Location::LocalAppData);
    EXPECT_EQ(expected.parent_path().parent_path(), dir.Path());
    EXPECT_TRUE(fs::is_regular_file(expected));
    EXPECT_EQ(ConfigManager::GetIntVariable("cameraHorizontalRes"), 1920);
    EXPECT_EQ(ConfigManager::CreateTempConfig(), expected.parent_path() / "temp_config.xml");

    ConfigManager::m_variables.Clear();
    if (previous)
    {
        setenv("XDG_STATE_HOME", saved.c_str(), 1);
    }
    else
    {
        unsetenv("XDG_STATE_HOME");
    }
}
