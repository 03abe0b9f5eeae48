#include "projects/voxelproject/VoxelProject.h"

#include "configsettings/ConfigManager.h"
#include "datalibraries/VolumeLibrary.h"
#include "datalibraries/supplementalfilemanager/SupplementalFileManager.h"
#include "foundation/countingpointmanager/CountProofreader.h"
#include "foundation/countingpointmanager/CountingPointManager.h"
#include "foundation/cutplanemanager/CutPlaneManager.h"
#include "foundation/decoratortoolmanager/DecoratorToolManager.h"
#include "foundation/drawingmanager/DrawingManager.h"
#include "foundation/labelmanager/LabelManager.h"
#include "foundation/measuringtoolmanager/MeasuringToolManager.h"
#include "foundation/meshmanager/MeshManager.h"
#include "foundation/meshreviewpointmanager/MeshReviewPointManager.h"
#include "foundation/meshset/MeshSet.h"
#include "foundation/multivariatedata/FloatColumn.h"
#include "foundation/multivariatedata/visualization/Visualization.h"
#include "foundation/oniontrackingmanager/OnionTrackingManager.h"
#include "foundation/pdbmanager/PDBManager.h"
#include "foundation/pointtracemanager/PointTraceManager.h"
#include "foundation/swcmanager/SWCManager.h"
#include "foundation/voxels/autoannotation/blockselector/BlockSelector.h"
#include "foundation/voxels/conversion/LiveProjectBuilder.h"
#include "foundation/voxels/crosshair/Crosshair.h"
#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"
#include "foundation/voxels/octreedriver/DataSliceRenderer.h"
#include "foundation/voxels/octreedriver/MenuStackServices.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "foundation/voxels/readers/dvid/DVIDGrabber.h"
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "inputmanager/InputCallback.h"
#include "inputmanager/InputManager.h"
#include "interactiveobject/ObjectScene.h"
#include "keyframes/KeyFrameManager.h"
#include "logging/Print.h"
#include "multiplayer/MultiplayerClient.h"
#include "narration/NarrationPlayer.h"
#include "projectfileio/DBAccessor.h"
#include "projectfileio/MultivariateDataLoader.h"
#include "projectfileio/ProjectIO.h"
#include "projects/ProjectServices.h"
#include "projects/detail/ColorTable.h"
#include "projects/detail/PendingServices.h"
#include "projects/detail/ProjectVisualizationServices.h"
#include "projects/detail/VoxelBlockSelectorHost.h"
#include "projects/roimanager/ROIManager.h"
#include "projects/transformation/UserCoordinateFrameTransformation.h"
#include "projects/voxelproject/ProjectMeshServices.h"
#include "qeframework/qefilesystem/file/TextEncodings.h"
#include "qeframework/qetextengine/LabelTextureFactory.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "qeframework/qetexture/TextureManager.h"
#include "qeframework/qevr/IVR.h"
#include "qeframework/qevr/VRModeServices.h"
#include "statesync/WorldState.h"
#include "studio/CardManager.h"

#include <cstring>
#include <glm/gtc/matrix_transform.hpp>

namespace
{
constexpr int32_t k_keyFoveation = 28;
constexpr int32_t k_keyCurrentProject = 48;
const glm::vec3 k_viewPlacement(-2.5f, 0.0f, 0.5f);
} // namespace

using VoxelProjectDetail::ColorOfId;
using VoxelProjectDetail::PresetKey;

void VoxelProject::Initialise()
{
    ProjectServices* core = GetCore();
    delete m_transformation;
    m_transformation = new UserCoordinateFrameTransformation();
    m_dvr = std::make_shared<DenseVoxelRenderer>();
    m_dvr->Init(100, 100);
    m_dataSliceRenderer = std::make_shared<DataSliceRenderer>();
    m_dataSliceRenderer->Init();
    m_renderSchemes = std::make_shared<RenderSchemes>();
    m_crosshair = std::make_shared<Crosshair>(core);
    m_playbackTimer = 0.0f;
    m_frameLoadState = 0;
    m_transformation->SetBoundingBox(glm::vec3(-1.0f), glm::vec3(1.0f));
    if (core && core->GetCardManager() && core->GetCardManager()->GetIsRestoringSharedCard().first)
    {
        ResetPositionInRoom();
        SetIsTransformationDirty(true);
    }
    if (InputManager* input = core ? core->GetInputManager() : nullptr)
    {
        input->BindKey(
            k_keyFoveation, InputAction_Release,
            InputCallback::Member(InputAction_Release, this, &VoxelProject::OnFoveatedToggle));
        input->BindKey(
            k_keyCurrentProject, InputAction_Release,
            InputCallback::Member(InputAction_Release, this, &VoxelProject::ToggleIsCurrent));
    }
    VRModeServices* selector = core ? core->GetVRSelector() : nullptr;
    if (!selector || !selector->ShouldUseVirtualDisplay())
        m_dvr->SetFoveated(false);
}

void VoxelProject::BindOctree()
{
    m_octree->Init(m_project, m_transformation, m_renderSchemes.get(), m_dvr.get(), GetCore(),
                   GetIsAttached());
}

void VoxelProject::Open(const char* path, bool secondary, bool share)
{
    ProjectServices* core = GetCore();
    if (!m_transformation || !m_renderSchemes)
    {
        VE_LOG_ERROR("A volume project is opened before it was initialised: %s", path);
        return;
    }
    const std::string pathText = path ? path : "";
    VolumeLibrary* library = core ? core->GetVolumeLibrary() : nullptr;
    VolumeLibrary::LibraryEntry entry;
    if (library)
    {
        entry = library->GetEntryFromPath(pathText);
        if (!entry.local)
            library->TriggerRemoteProjectOpenedCallback(entry.name);
    }

    m_projectPath = StringToWString(pathText);
    m_project = ProjectIO::OpenProject(std::filesystem::path(pathText));
    if (m_project.GetStatus() == ProjectIO::PS_CLOSED)
        VE_LOG_ERROR("The project %s could not be opened; it is shown empty.", pathText.c_str());

    entry.creationDate = m_project.GetProjectCreationTime();
    // An entry that names its data type keeps it: a project made by the command channel
    // records the series' type from before its conversion to 8 bits, which the stored
    // voxels no longer show.
    if (entry.dataType.empty())
        entry.dataType = ProjectIO::GetDataTypeAsString(m_project.GetDataType());
    if (library)
        library->PutEntry(entry, "", true);

    const int channels = GetChannelCount();
    for (int i = 0; i < 4; ++i)
        m_channelSwitches[size_t(i)] = channels > i;
    m_colorIds = {channels > 1 ? Red : White, Green, Blue, Violet};
    for (int i = 0; i < 4; ++i)
        SetColorForChannel(i, ColorOfId(m_colorIds[size_t(i)]));

    KeyFrameManager* keyFrames = core ? core->GetKeyFrameManager() : nullptr;
    if (keyFrames)
        keyFrames->SetAreKeyFramesActive(false);

    m_projectUnit = m_project.GetVoxelUnit();
    SetProjectName(m_project.GetProjectName());
    SetColorBlindMode();

    BindOctree();
    LoadMaskColorMap(1);

    if (keyFrames && keyFrames->GetIsCapturing() &&
        ConfigManager::GetBoolVariable("useHighDataQuality"))
    {
        m_octree->SetForceHighRes(true);
        keyFrames->SaveStrideAndFoveation(this);
        m_dvr->SetFoveated(false);
    }

    if (m_project.GetStatus() != ProjectIO::PS_CLOSED && m_project.GetBlockHash().empty())
        m_project.CreateBlockHash();

    m_renderSchemes->LoadShaderSettings(m_project, 0);
    for (int index : {0, 1, 3})
        if (RenderSchemes::Render* render = m_renderSchemes->GetRender(index))
            render->EnableOption("COLORRGB", channels > 1, false);

    const glm::mat4 swcTransform = m_project.GetSWCTransform();
    if (GetSWCManager())
        GetSWCManager()->SetTransform(swcTransform);
    if (GetPDBManager())
        GetPDBManager()->SetTransform(swcTransform);

    OpenMultivariateViews();

    if (m_blockSelectorHost)
        m_blockSelectorHost->Detach();
    m_blockSelectorHost = std::make_shared<VoxelBlockSelectorHost>(this);
    m_blockSelector = std::make_shared<BlockSelector>(m_blockSelectorHost);

    ProjectIO::DBAccessor store = m_project.GetDBAccessor();
    if (core)
    {
        if (NarrationPlayer* narration = core->GetNarrationPlayer())
            narration->InjectDB(store);
        GetDrawingManager()->InjectDB(store);
        GetCountingPointManager()->InjectDB(store);
        GetCountProofreader()->InjectDB(store);
        GetPointTraceManager()->SetFrameCount(GetFrameCount());
        GetPointTraceManager()->InjectDB(store);
        GetMeasuringToolManager()->InjectDB(store);
        GetSWCManager()->InjectDB(store);
        // The visits of the last proof-reading session of this skeleton.
        if (GetSWCManager()->GetProofreadingMode())
            GetSWCManager()->ReadJSON(this);
        GetOnionTrackingManager()->SetFrameCount(GetFrameCount());
        GetOnionTrackingManager()->InjectDB(store);
        GetDecoratorToolManager()->InjectDB(store);
        if (DVIDGrabber* dvid = GetDVIDGrabber())
            dvid->LoadSettings(store);
        GetMeshReviewPointManager()->InjectDB(store);
        GetCutPlaneManager()->InjectDB(store);
        GetPDBManager()->InjectDB(store);
        if (!secondary && keyFrames)
            keyFrames->InjectDB(store);
    }

    m_cachedStackSize = GetStackSize();
    m_cachedFrameCount = GetFrameCount();
    m_dvr->SetVoxelSize(m_project.GetVoxelSize());

    ReplaceMeshSet(ProjectMeshServices::MakeMeshSet(this, core, secondary));
    // The stored placement is read before anything could save over it.
    if (m_meshManager)
    {
        m_meshManager->LoadTagsFromDB(store);
        m_meshManager->LoadMeshListFromDB(m_meshSet);
    }

    const glm::vec3 stack = m_cachedStackSize;
    m_meshBounded = stack == glm::vec3(0.0f) && m_meshSet->HasMeshes();
    if (m_meshBounded)
    {
        const MeshBounds bounds = m_meshSet->GetBoundingBox();
        m_transformation->SetBoundingBox(bounds.min, bounds.max);
    }
    else
    {
        m_transformation->SetBoundingBox(-stack * 0.5f, stack * 0.5f);
    }

    if (share)
    {
        ResetPositionInRoom();
        SetIsTransformationDirty(true);
    }

    // Extracted meshes lie in the volume's corner frame; the base transform centres them
    // as the volume is centred, and the set's own transform stays the user's.
    m_meshSet->SetBaseTransform(MeshBaseTransform());
    if (m_meshBounded && m_meshManager)
        m_meshManager->AdjustMeshOnlyTransform(m_transformation->GetUnscaledTransform());
    if (m_meshManager)
        m_meshManager->LoadMeshesFromDB(m_meshSet);

    MultiplayerClient* client = core ? core->GetMultiplayerClient() : nullptr;
    ObjectScene* scene = core ? core->GetObjectScene() : nullptr;
    if (m_isCurrent && ConfigManager::GetBoolVariable("scaleBar") && client &&
        client->GetState() != 2 && scene && GetMeasuringToolManager())
    {
        GetMeasuringToolManager()->ResetScaleBar();
        scene->AddObject(GetMeasuringToolManager()->GetScaleBar(), "Default");
    }

    for (const glm::vec4& plane : VoxelProjectServices::ReadVec4List(store, "cutPlaneList"))
    {
        m_octree->SetCutPlaneObject(plane, share);
        m_meshSet->SetCutPlane(plane, m_octree->GetCutplaneIndex());
        m_octree->NextCutplane();
    }
    m_octree->PreviousCutplane();

    if (core)
    {
        core->LoadFontStyles();
        if (MenuStackServices* menus = core->GetMenuStateMachine())
            menus->SetAreHiddenToolsDirty(true);
        GetLabelManager()->InjectDB(store);
    }

    BuildCitationPanel();
    ReadPlaybackRate();
    LoadSavedColorMatrix(true);
    if (m_roiManager)
        m_roiManager->InjectDB(store);

    const std::string liveFolder = store.GetNamedValue<std::string>("liveDirectory", "");
    std::error_code error;
    if (!liveFolder.empty() && std::filesystem::is_directory(liveFolder, error))
        MakeLiveProject();

    if (share)
    {
        ShareProjectSettings();
        if (client)
        {
            if (GetIsAttached())
                client->UpdateAttachedProjectTransform(m_transformation->GetUnscaledTransform());
            else
                client->UpdateProjectTransform(m_transformation->GetUnscaledTransform());
        }
    }

    EstimateTotalGrayValue();
    if (m_project.GetStatus() != ProjectIO::PS_CLOSED)
        m_project.EstimateHistogram();
    m_citation = m_project.GetCitation();
    m_currentExperiment = store.ReadCurrentExperiment();

    StateSync::WorldState* world = core ? core->GetWorldState() : nullptr;
    m_transformation->SetPinned(world &&
                                world->Get<bool>(StateSync::WorldStateBlock::IsMirrorModeEnabled));

    NarrationPlayer* narration = core ? core->GetNarrationPlayer() : nullptr;
    if (narration && narration->GetState() == 0 && core->GetSupplementalFileManager())
        core->GetSupplementalFileManager()->SetDisplayImage(std::string());
}

void VoxelProject::OpenMultivariateViews()
{
    ProjectServices* core = GetCore();
    ProjectIO::DBAccessor store = m_project.GetDBAccessor();
    MultiplayerClient* client = core ? core->GetMultiplayerClient() : nullptr;
    ObjectScene* scene = core ? core->GetObjectScene() : nullptr;
    const glm::mat4 placement = glm::translate(glm::mat4(1.0f), k_viewPlacement);
    auto view = [&](MVD::DataSource source) -> MVD::Visualization&
    {
        std::shared_ptr<MVD::Visualization>& entry = m_multivariateData[source];
        if (!entry)
            entry = std::make_shared<MVD::Visualization>(MakeProjectVisualizationServices(core),
                                                         MVD::DataTable());
        return *entry;
    };

    const std::string tableName = store.GetNamedValue<std::string>("mvdName", "");
    const MVD::DataTable table = MVD::Loader(store).LoadDataTable(tableName);
    const int columns = int(table.GetColumns().size());
    if (columns > 0)
    {
        MVD::Visualization& stored = view(MVD::DataSource_Stored);
        stored.SetDataTable(table);
        stored.GetInteractiveObject()->SetFromMatrix(placement);
        stored.LoadAxisIndex(store);
        stored.CreateStack();
        if (client)
        {
            client->UpdateMVDSource(1);
            client->UpdateMVDTransform(stored.GetInteractiveObject()->GetModelMatrix());
            client->UpdateMVDAxisIndex(stored.GetAxisIndex());
        }
        if (scene)
            scene->AddObject(stored.GetInteractiveObject(), "Default");

        MVD::Visualization& annotated = view(MVD::DataSource_AnnotatedMasks);
        annotated.SetDataTable(table);
        annotated.GetInteractiveObject()->SetFromMatrix(placement);
        BindAnnotatedMaskPlot(annotated);
        m_annotatedMaskIDColumnName = table.GetColumns().front()->GetName();
    }
    else if (client)
    {
        client->UpdateMVDSource(0);
    }

    MVD::Visualization& statistics = view(MVD::DataSource_MaskStatistics);
    statistics.GetInteractiveObject()->SetFromMatrix(placement);
    BindMaskStatisticsPlot(statistics);
    std::vector<std::shared_ptr<MVD::Column>> maskColumns{
        std::make_shared<MVD::FloatColumn>("Mask ID"),
        std::make_shared<MVD::FloatColumn>("Volume")};
    for (int c = 1; c <= GetChannelCount(); ++c)
    {
        const std::string ch = "Ch. " + std::to_string(c);
        for (const char* name : {" Min Intensity", " Max Intensity", " Sum Intensity",
                                 " Mean Intensity", " Standard Deviation"})
            maskColumns.push_back(std::make_shared<MVD::FloatColumn>(ch + name));
    }
    statistics.SetDataTable(MVD::DataTable("Mask Statistics", maskColumns));
}

void VoxelProject::BuildCitationPanel()
{
    ProjectServices* core = GetCore();
    const std::string citation = m_project.GetCitation();
    if (citation.empty() || !core || !core->GetLabelTextureFactory())
        return;
    std::string text = "<b>Citation</b><n>";
    for (char c : citation)
    {
        if (c == '\n')
            text += "<n>";
        else if (c != '\r')
            text += c;
    }
    TextEngine& engine = TextEngine::Instance();
    engine.SetDPI(72, 72);
    const int32_t style = engine.GetFontStyle("Large");
    m_citationSize = engine.MeasureText(text, style) + glm::ivec2(50);
    m_citationTexture = core->GetLabelTextureFactory()->GetLabelTexture(
        text, glm::vec4(255.0f), glm::vec4(0.01f), style, &m_citationSize, true);
    m_citationBackground = TextureManager::Instance().GetTexture("citationBackground.pvr", false);
}

void VoxelProject::ReadPlaybackRate()
{
    ProjectIO::DBAccessor store = m_project.GetDBAccessor();
    std::string key;
    std::string bytes;
    if (store.FormKey(PresetKey("playbackHz", m_shaderPreset), key) && store.GetRaw(key, bytes) &&
        bytes.size() == 4)
    {
        int32_t index = 0;
        std::memcpy(&index, bytes.data(), 4);
        // A stored index outside the table would read past it.
        if (index >= 0 && index < GetFrameHzIndexEnd())
            m_frameHzIndex = index;
        else
            VE_LOG_WARNING("The stored playback rate %d of %s is not one of the rates; the "
                           "current rate stays.",
                           index, GetProjectName().c_str());
    }
}

void VoxelProject::ReloadRecords()
{
    ProjectServices* core = GetCore();
    ProjectIO::DBAccessor store = m_project.GetDBAccessor();
    if (GetSWCManager())
        GetSWCManager()->InjectDB(store);
    if (GetPDBManager())
        GetPDBManager()->InjectDB(store);
    ReplaceMeshSet(ProjectMeshServices::MakeMeshSet(this, core, false));
    m_meshSet->SetBaseTransform(MeshBaseTransform());
    if (m_meshManager)
    {
        m_meshManager->LoadTagsFromDB(store);
        m_meshManager->LoadMeshListFromDB(m_meshSet);
        m_meshManager->LoadMeshesFromDB(m_meshSet);
    }
}

glm::mat4 VoxelProject::MeshBaseTransform() const
{
    if (m_meshBounded || !m_transformation)
        return glm::mat4(1.0f);
    glm::vec3 minCorner, maxCorner;
    m_transformation->GetBoundingBox(minCorner, maxCorner);
    return glm::translate(glm::mat4(1.0f), -(maxCorner - minCorner) * 0.5f);
}

void VoxelProject::ReplaceMeshSet(std::shared_ptr<MeshSet> meshSet)
{
    // Whoever still holds the old set (a loading task, a host's variable) keeps books
    // without the project, and without GL objects: they go now, while the context lives.
    if (m_meshSet)
    {
        m_meshSet->DetachHost();
        m_meshSet->ReleaseGpu();
    }
    m_meshSet = std::move(meshSet);
}

void VoxelProject::MakeLiveProject()
{
    m_liveProjectBuilder = std::make_shared<LiveProjectBuilder>(m_project, m_octree.get());
}
