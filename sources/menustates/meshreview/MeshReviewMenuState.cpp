#include "menustates/meshreview/MeshReviewMenuState.h"

#include "foundation/meshmanager/MeshManager.h"
#include "foundation/meshset/MeshSet.h"
#include "foundation/surfacemesh/MeshTag.h"
#include "logging/Print.h"
#include "menustates/MenuStateMachine.h"
#include "menustates/UnknownMenuAction.h"
#include "projects/BaseProject.h"
#include "projects/ProjectServices.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/GuiWidget.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qegui/ScrollWindow.h"
#include "qeframework/qematerials/Material.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "qeframework/qetexture/TextureManager.h"

#include <algorithm>
#include <locale>
#include <vector>

namespace
{
struct ReviewRow
{
    std::string name;
    std::string status;
};

std::string ReviewUpper(const std::string& text, const std::locale& locale)
{
    std::string upper = text;
    for (char& c : upper)
        c = std::toupper(c, locale);
    return upper;
}

void ReviewSetLabel(GuiElement* row, const char* name, const std::string& text, int32_t style)
{
    if (auto* label = dynamic_cast<Label*>(row->FindChild(name)))
        label->SetText(text, style, false);
}
} // namespace

MeshReviewMenuState::MeshReviewMenuState(MenuStateMachine* machine, bool mostDerived)
    : IState(machine, false)
{
    if (mostDerived)
        m_blocked = false;
    m_nameFont = TextEngine::Instance().GetFontStyle("Large");
}

MeshReviewMenuState::~MeshReviewMenuState()
{
    if (Qe::EventManager* events = EventReceiver<Qe::BasicEvents::GUIAction>::m_eventManager)
        events->RemoveListener<Qe::BasicEvents::GUIAction>(this);
    delete m_rowTemplate;
}

const char* MeshReviewMenuState::StatusText(int grade)
{
    switch (grade)
    {
    case 1:
        return "Good";
    case 2:
        return "Bad";
    default:
        return "Unreviewed";
    }
}

void MeshReviewMenuState::Load()
{
    m_root = GUILoader::Instance().LoadDOC("MeshReviewMenu.xml");
    // The state's own document sends under mask 1; the machine's documents and the tool
    // menus have their own receivers, so their actions are not the state's to warn about.
    if (Qe::EventManager* events = GetEventManager())
        if (EventReceiver<Qe::BasicEvents::GUIAction>::m_eventManager != events)
            events->AddListener<Qe::BasicEvents::GUIAction>(this, 1);
    VoxelProject* project = GetCurrentProject();
    if (!project || !m_root)
        return;
    m_meshSet = project->GetMeshSetPtr();
    if (MeshManager* meshes = project->GetMeshManager())
        m_meshEntries = meshes->GetTags();
    m_needsRebuild = true;
    m_rowTemplate = GUILoader::Instance().LoadDOC("MeshReviewButtonTemplate.xml");
    m_sortDescending = 0;
    m_sortColumn = ByName;
    m_handlers.clear();
    m_handlers["meshReview_update"] = [this](const Qe::BasicEvents::GUIAction&)
    { m_needsRebuild = true; };
    m_handlers["mesh_action"] = [this](const Qe::BasicEvents::GUIAction& event)
    { SelectMesh(event.argument); };
    m_handlers["sort_name"] = [this](const Qe::BasicEvents::GUIAction&) { ToggleSort(ByName); };
    m_handlers["sort_type"] = [this](const Qe::BasicEvents::GUIAction&) { ToggleSort(ByStatus); };
    m_handlers["meshReview_return"] = [this](const Qe::BasicEvents::GUIAction&)
    {
        if (m_meshSet)
            m_meshSet->SetMeshReviewMode(false);
        m_machine->PopState();
    };
}

void MeshReviewMenuState::ToggleSort(int column)
{
    if (m_sortColumn == column)
        m_sortDescending = m_sortDescending == 0 ? 1 : 0;
    else
    {
        m_sortColumn = column;
        m_sortDescending = 0;
    }
    m_needsRebuild = true;
}

void MeshReviewMenuState::Tick(float)
{
    if (!m_needsRebuild)
        return;
    BuildReviewList();
    m_needsRebuild = false;
}

void MeshReviewMenuState::OnBack()
{
    m_machine->PopState();
    m_machine->PopState();
}

std::string MeshReviewMenuState::AbbreviateName(const std::string& name) const
{
    TextEngine& engine = TextEngine::Instance();
    if (engine.MeasureText(name, m_nameFont).x <= kWholeNameWidth)
        return name;
    std::string cut = name;
    do
        cut.pop_back();
    while (!cut.empty() && engine.MeasureText(cut, m_nameFont).x >= kCutNameWidth);
    // A cut inside a character would leave a broken byte sequence before the ellipsis.
    size_t start = cut.size();
    while (start > 0 && (static_cast<unsigned char>(cut[start - 1]) & 0xC0) == 0x80)
        --start;
    if (start > 0 && static_cast<unsigned char>(cut[start - 1]) >= 0xC0)
    {
        const unsigned char lead = static_cast<unsigned char>(cut[start - 1]);
        const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if (cut.size() - (start - 1) < length)
            cut.resize(start - 1);
    }
    return cut + "\xE2\x80\xA6";
}

void MeshReviewMenuState::BuildReviewList()
{
    auto* list = dynamic_cast<ScrollWindow*>(m_root->FindChild("ScrollList"));
    if (!list || !m_rowTemplate)
    {
        Print(LogLevel::Warning, "The mesh review menu lacks %s",
              list ? "\"MeshReviewButtonTemplate.xml\"" : "\"ScrollList\"");
        return;
    }
    list->DeleteChildren();
    std::vector<ReviewRow> rows;
    size_t reviewed = 0;
    for (const auto& [name, entry] : m_meshEntries)
    {
        const int grade = entry ? entry->grade : 0;
        rows.push_back({name, StatusText(grade)});
        if (grade != 0)
            ++reviewed;
    }
    if (auto* progress = dynamic_cast<Label*>(m_root->FindChild("ProgressLabel")))
        progress->SetText("Progress Reviewed: " + std::to_string(reviewed) + " / " +
                              std::to_string(rows.size()),
                          false);
    const bool descending = m_sortDescending == 1;
    if (m_sortColumn == ByName)
    {
        const std::locale locale;
        std::sort(rows.begin(), rows.end(),
                  [&](const ReviewRow& a, const ReviewRow& b)
                  {
                      const std::string ua = ReviewUpper(a.name, locale);
                      const std::string ub = ReviewUpper(b.name, locale);
                      return descending ? ub < ua : ua < ub;
                  });
    }
    else
        std::sort(rows.begin(), rows.end(),
                  [&](const ReviewRow& a, const ReviewRow& b)
                  { return descending ? b.status < a.status : a.status < b.status; });

    Qe::Shader* shader = nullptr;
    if (GuiElement* icon = m_rowTemplate->FindChild("icon1"))
        if (const MaterialPtr& material = icon->GetRenderProxy().GetMaterial())
            shader = material->GetShader();
    std::string reviewedName;
    if (m_meshSet)
        if (const std::shared_ptr<MeshTag> tag = m_meshSet->GetReviewedTag())
            reviewedName = tag->name;
    const glm::vec4 accent = GUILoader::Instance().GetColorVariable("Accent");
    float y = 0.0f;
    for (const ReviewRow& entry : rows)
    {
        GuiElement* row = m_rowTemplate->CloneTree();
        if (GuiElement* icon = row->FindChild("icon1"); icon && shader)
        {
            const MaterialTemplatePtr materialTemplate =
                MaterialRegistry::Instance().CreateTemplate("AutoGenerated Material", shader);
            MaterialPtr material = materialTemplate->CreateInstance("AutoGenerated Material");
            material->m_textures.push_back(
                TextureManager::Instance().GetTexture("someMeshIcon.pvr", false));
            icon->GetRenderProxy().SetMaterial(material);
        }
        row->ClearLayoutRules();
        row->AddLayoutRule(LayoutRule::Left, LayoutRule::Abs, 0.0f);
        row->AddLayoutRule(LayoutRule::Top, LayoutRule::Pt, y);
        row->AddLayoutRule(LayoutRule::Right, LayoutRule::Abs, 0.0f);
        row->AddLayoutRule(LayoutRule::Height, LayoutRule::Abs, 0.15f);
        ReviewSetLabel(row, "ButtonLabel", AbbreviateName(entry.name), 1);
        ReviewSetLabel(row, "ButtonStatusLabel", entry.status, 1);
        if (auto* button = dynamic_cast<GuiWidget*>(row->FindChild("Button")))
        {
            button->SetAction("mesh_action");
            button->SetArgument(entry.name);
            if (!reviewedName.empty() && reviewedName == entry.name)
                button->GetRenderProxy().SetColor(accent);
        }
        list->AddChild(row);
        y += kRowPitch;
    }

    const glm::ivec4 lit(255, 255, 255, 255);
    const glm::ivec4 greyed(150, 150, 150, 200);
    const char* const arrow = descending ? "\xE2\x96\xBC" : "\xE2\x96\xB2";
    const struct
    {
        const char* element;
        const char* text;
        int column;
    } headers[] = {{"TextName", "<b>Name</b> ", ByName}, {"TextType", "<b>Status</b> ", ByStatus}};
    for (const auto& header : headers)
        if (auto* label = dynamic_cast<Label*>(m_root->FindChild(header.element)))
        {
            const bool sorted = header.column == m_sortColumn;
            label->SetText(std::string(header.text) + (sorted ? arrow : ""), 3, false);
            label->SetColor(sorted ? lit : greyed);
        }
    list->SetContentLength(kRowPitch * float(rows.size()));
    list->SetSnapInterval(kRowPitch);
    if (Qe::EventManager* events = GetEventManager())
    {
        m_root->UnregisterInput();
        m_root->RegisterInput(events, 1);
    }
}

void MeshReviewMenuState::SelectMesh(const std::string& name)
{
    ProjectServices* core = GetCore();
    BaseProject* project = core ? core->GetProject() : nullptr;
    if (!project || !project->GetMeshManager() || !m_meshSet)
        return;
    const std::map<std::string, std::shared_ptr<MeshTag>> entries =
        project->GetMeshManager()->GetTags();
    const auto found = entries.find(name);
    if (found == entries.end())
        return;
    m_meshSet->SetReviewedTag(found->second);
    m_needsRebuild = true;
}

void MeshReviewMenuState::OnEvent(const Qe::BasicEvents::GUIAction& event)
{
    const auto found = m_handlers.find(event.action);
    if (found == m_handlers.end())
    {
        VE_WARN_UNKNOWN_MENU_ACTION(event);
        return;
    }
    found->second(event);
}
