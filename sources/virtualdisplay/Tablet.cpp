#include "virtualdisplay/Tablet.h"

#include "foundation/voxels/raster/Raster.h"
#include "interactiveobject/InteractiveObject.h"
#include "interactiveobject/ObjectScene.h"
#include "multiplayer/MultiplayerClient.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/GuiInput.h"
#include "qeframework/qegui/Histogram.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qegui/RadioButton.h"
#include "qeframework/qematerials/Material.h"
#include "qeframework/qescene/ModelLoader.h"
#include "qeframework/qescene/RenderQueue.h"
#include "qeframework/qescene/SceneNode.h"
#include "qeframework/qescene/ScreenQuad.h"
#include "qeframework/qeshader/Shader.h"
#include "qeframework/qeshader/ShaderCache.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "qeframework/qetexture/FBO.h"
#include "qeframework/qetexture/TextureManager.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "statesync/RecordLists.h"
#include "virtualdisplay/PointerRay.h"
#include "virtualdisplay/TabletServices.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <glm/gtc/type_ptr.hpp>

namespace
{
const char* const kTabNames[3] = {"Histogram", "Colocalization", "Whiteboard"};
const std::vector<std::string> kRadioItems = {"#1", "#2", "#3", "#4"};

template <typename T> T* FindAs(GuiElement* root, const std::string& name)
{
    return root ? dynamic_cast<T*>(root->FindChild(name)) : nullptr;
}

// The first n characters of a value printed with "%f".
std::string FixedPrefix(double value, size_t n)
{
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return std::string(text).substr(0, n);
}

// A colour component (0..1) as two lower-case hex digits of its value times 255.
std::string HexByte(float component)
{
    const float scaled = std::isfinite(component) ? component * 255.0f : 0.0f;
    const int value = std::clamp(int(scaled), 0, 255);
    char text[4];
    std::snprintf(text, sizeof text, "%02x", value);
    return text;
}
} // namespace

Tablet::Tablet(TabletServices* core) : m_core(core), m_renderQueue(std::make_unique<RenderQueue>())
{
}

Tablet::~Tablet()
{
    if (m_document)
        m_document->UnregisterInput();
    m_document.reset();
    if (m_box && m_core && m_core->GetObjectScene())
        m_core->GetObjectScene()->RemoveObject(m_box, "Default");
    if (m_eventManager)
        m_eventManager->RemoveListener<Qe::BasicEvents::GUIAction>(this);
}

void Tablet::Init(const glm::ivec2& renderSize, const glm::ivec2& dpi)
{
    ModelLoader loader;
    if (m_core)
        loader.SetMaterialFactory(m_core->GetMaterialFactory());
    m_model.reset(loader.Load("models/Tablet/Tablet.bdae", false));
    if (m_model)
    {
        m_model->UploadMeshes(true);
        m_screen = m_model->FindByName("Screen");
    }

    m_dpi = dpi;
    m_framebuffer = std::make_unique<Qe::FBO>();
    m_framebuffer->Init(std::max(renderSize.x, 1), std::max(renderSize.y, 1), false, true, false,
                        true);

    m_eventManager = m_core ? m_core->GetEventManager() : nullptr;
    if (m_eventManager)
        m_eventManager->AddListener<Qe::BasicEvents::GUIAction>(this, Qe::AllChannels);

    m_document.reset(GUILoader::Instance().LoadDOC("TabletMenu.xml"));
    for (const char* name : {"coloc_1_radio_button", "coloc_2_radio_button"})
        if (RadioButton* radio = FindAs<RadioButton>(m_document.get(), name))
            radio->SetItems(glm::ivec2(1, 4), 0, kRadioItems, glm::vec4(-1.0f));
    if (m_document && m_eventManager)
        m_document->RegisterInput(m_eventManager, kInputMask);

    ResetTabs();
    SetTab("Histogram");

    m_box = std::make_shared<InteractiveBox>();
    if (m_core && m_core->GetObjectScene())
        m_core->GetObjectScene()->AddObject(m_box, "Default");
    m_box->SetSize(glm::vec3(0.46f, 0.03f, 0.32f));
    m_box->SetEnabled(m_open);

    m_dotQuad = std::make_unique<ScreenQuad>();
    m_dotQuad->Rebuild(glm::vec2(0.0f), glm::vec2(1.0f));
    m_laserTexture = TextureManager::Instance().GetTexture("LaserPointer.pvr", false);
    m_spriteProgram = ShaderCache::Instance().GetProgram("SpriteTextured.fs", "SpriteTextured.vs");
    if (m_spriteProgram)
    {
        auto& gl = OpenGL::Get();
        m_spriteProgram->Use();
        const glm::mat4 identity(1.0f);
        if (m_spriteProgram->u_WVP.location != -1)
            gl.UniformMatrix4fv(m_spriteProgram->u_WVP.location, 1, GL_FALSE,
                                glm::value_ptr(identity));
        if (m_spriteProgram->u_texture.location != -1)
            gl.Uniform1i(m_spriteProgram->u_texture.location, 0);
        if (m_spriteProgram->u_focus.location != -1)
            gl.Uniform1f(m_spriteProgram->u_focus.location, 0.0f);
    }

    m_whiteboardProgram = ShaderCache::Instance().GetComputeProgram("Whiteboard.cs");
    MakeBoardTexture();
}

glm::vec2 Tablet::TargetSize() const
{
    int width = 0, height = 0;
    if (m_framebuffer)
        m_framebuffer->GetSize(width, height);
    return glm::vec2(float(width), float(height));
}

void Tablet::SetTab(const std::string& name)
{
    m_currentTab = name;
    if (GuiElement* tab = m_document ? m_document->FindChild(name + "Tab") : nullptr)
        tab->GetRenderProxy().SetColor(GUILoader::Instance().GetColorVariable("Background"));
    if (Label* label = FindAs<Label>(m_document.get(), name + "TabLabel"))
        label->SetText("<b>" + name + "</b>", true);
    if (GuiElement* content = m_document ? m_document->FindChild(name + "Content") : nullptr)
    {
        content->SetVisible(true);
        content->SetEnabled(true);
    }
    if (name == "Colocalization")
    {
        m_tabIndex = 1;
        RadioButton* radios[2] = {FindAs<RadioButton>(m_document.get(), "coloc_1_radio_button"),
                                  FindAs<RadioButton>(m_document.get(), "coloc_2_radio_button")};
        const int channels = m_core ? m_core->GetTabletChannelCount() : -1;
        if (channels > 1)
        {
            const glm::ivec2 chosen = m_core->GetTabletColocChannels();
            const int hidden = std::max(0, 4 - std::min(channels, 4));
            for (int i = 0; i < 2; ++i)
                if (radios[i])
                {
                    radios[i]->SetSelectedIndex(chosen[i]);
                    radios[i]->HideLastItems(hidden);
                }
            m_core->CalculateTabletColoc();
        }
        else
            for (RadioButton* radio : radios)
                if (radio)
                    radio->HideLastItems(4);
    }
    else
        m_tabIndex = name == "Histogram" ? 0 : 2;
}

void Tablet::ResetTabs()
{
    for (const char* name : kTabNames)
    {
        // A page out of sight takes no pointer either: its buttons (the board's "Clear"
        // among them) must not act from under another page.
        if (GuiElement* content =
                m_document ? m_document->FindChild(std::string(name) + "Content") : nullptr)
        {
            content->SetVisible(false);
            content->SetEnabled(false);
        }
        if (Label* label = FindAs<Label>(m_document.get(), std::string(name) + "TabLabel"))
            label->SetText(name, true);
    }
}

void Tablet::OnEvent(const Qe::BasicEvents::GUIAction& event)
{
    if (!m_core || m_core->GetTabletChannelCount() < 0)
        return;
    const std::string& name = event.action;
    if (name == "histogramTab")
    {
        ResetTabs();
        SetTab("Histogram");
        m_core->ResetRoomDisplayForTablet();
    }
    else if (name == "colocalizationTab")
    {
        if (m_core->GetTabletChannelCount() > 1)
        {
            ResetTabs();
            SetTab("Colocalization");
        }
        m_core->ResetRoomDisplayForTablet();
    }
    else if (name == "whiteboardTab")
    {
        ResetTabs();
        SetTab("Whiteboard");
    }
    else if (name == "select_coloc_1" || name == "select_coloc_2")
    {
        char* end = nullptr;
        const long channel = std::strtol(event.argument.c_str(), &end, 10);
        // The radio buttons send their item index; anything else is not a channel.
        if (end == event.argument.c_str() || channel < 0 || channel > 3)
            return;
        m_core->SetTabletColocChannel(name == "select_coloc_1" ? 0 : 1, int(channel));
    }
    else if (name == "clearWhiteboard")
    {
        MultiplayerClient* client = m_core->GetMultiplayerClient();
        if (client && client->GetState() == MultiplayerClient::Connected)
            client->UpdateShouldClearWhiteboard(true);
        else
            ClearWhiteboard();
    }
}

void Tablet::Update(float dt)
{
    for (int i = 0; i < 3; ++i)
        if (GuiElement* tab =
                m_document ? m_document->FindChild(std::string(kTabNames[i]) + "Tab") : nullptr)
            tab->GetRenderProxy().SetColor(GUILoader::Instance().GetColorVariable(
                i == m_tabIndex ? "Background" : "Transparent"));
    const glm::vec2 size = TargetSize();
    if (m_document && size.y > 0.0f)
    {
        GuiViewport viewport;
        viewport.halfHeight = 1.0f;
        viewport.aspect = size.x / size.y;
        viewport.widthPixels = int32_t(size.x);
        viewport.heightPixels = int32_t(size.y);
        viewport.pointScaleX = 72.0f / float(std::max(m_dpi.x, 1));
        viewport.pointScaleY = 72.0f / float(std::max(m_dpi.y, 1));
        m_document->Layout(viewport, dt, true);
    }
    if (m_box)
        m_box->SetEnabled(m_open);
    if (m_currentTab == "Whiteboard")
        WhiteboardStep();
}

void Tablet::PreDrawGUI()
{
    if (!m_open || !m_framebuffer)
        return;
    auto& gl = OpenGL::Get();
    gl.Disable(GL_CULL_FACE);
    gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &m_savedFramebuffer);
    m_framebuffer->Bind();
    const glm::vec2 size = TargetSize();
    gl.Viewport(0, 0, GLsizei(size.x), GLsizei(size.y));
    gl.Clear(GL_COLOR_BUFFER_BIT);
    TextEngine& text = TextEngine::Instance();
    text.SetViewportSize(glm::ivec2(size));
    text.SetDPI(m_dpi.x, m_dpi.y);
    glm::mat4 projection(1.0f);
    projection[0][0] = size.y / size.x;
    if (m_document)
        m_document->Draw(projection, true);
    DrawLaserDots();
    text.Flush();
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(m_savedFramebuffer));

    if (m_screen)
        for (RenderProxy& proxy : m_screen->m_renderProxies)
            if (const MaterialPtr& material = proxy.GetMaterial())
            {
                if (material->m_textures.empty())
                    material->m_textures.push_back(m_framebuffer->GetColorTexture());
                else
                    material->m_textures[0] = m_framebuffer->GetColorTexture();
            }
    if (m_model && m_box)
    {
        m_model->m_localMatrices.front() = m_box->GetModelMatrix();
        m_model->MarkTransformDirty();
    }
}

void Tablet::DrawLaserDots()
{
    const glm::vec2 size = TargetSize();
    const float aspect = size.x / size.y;
    auto& gl = OpenGL::Get();
    for (glm::vec2& dot : m_laserDots)
    {
        if (dot == glm::vec2(-1.0f))
            continue;
        if (m_spriteProgram && m_dotQuad)
        {
            Qe::Shader& program = *m_spriteProgram;
            program.Use();
            if (m_laserTexture)
                m_laserTexture->Bind(0);
            const glm::mat3 local(glm::vec3(0.1f / aspect, 0.0f, 0.0f), glm::vec3(0.0f, 0.1f, 0.0f),
                                  glm::vec3(0.945f * dot.x / aspect, dot.y, 1.0f));
            if (program.u_local2dTransform.location != -1)
                gl.UniformMatrix3fv(program.u_local2dTransform.location, 1, GL_FALSE,
                                    glm::value_ptr(local));
            if (program.u_color.location != -1)
                gl.Uniform4f(program.u_color.location, 0.5f, 0.5f, 0.5f, 0.5f);
            const glm::mat4 identity(1.0f);
            if (program.u_WVP.location != -1)
                gl.UniformMatrix4fv(program.u_WVP.location, 1, GL_FALSE, glm::value_ptr(identity));
            m_dotQuad->Draw(&program);
        }
        dot = glm::vec2(-1.0f);
    }
}

void Tablet::NonGUIDraw()
{
    Qe::Camera* camera = m_core ? m_core->GetCamera() : nullptr;
    if (!m_open || !m_model || !camera)
        return;
    m_renderQueue->Add(m_model.get());
    m_renderQueue->Draw(camera);
}

void Tablet::SetTransform(const glm::mat4& transform)
{
    if (m_box)
        m_box->SetFromMatrix(transform);
}

glm::mat4 Tablet::GetTransform() const
{
    return m_box ? m_box->GetModelMatrix() : glm::mat4(1.0f);
}

MenuViewIntersection Tablet::GetIntersection(const Qe::VR::IControllerPtr& controller) const
{
    MenuViewIntersection miss;
    miss.distance = 0.0f;
    if (!controller)
        return miss;
    glm::vec3 origin, direction;
    PointerRay(*controller, m_core ? m_core->GetVRWorldTransform() : nullptr, origin, direction);
    return GetIntersection(origin, direction, controller->GetIsRight() ? 0 : 1);
}

MenuViewIntersection Tablet::GetIntersection(const glm::vec3& origin, const glm::vec3& direction,
                                             int32_t hand) const
{
    MenuViewIntersection miss;
    miss.distance = 0.0f;
    miss.view = kView;
    const float length = glm::length(direction);
    if (!m_box || !(length > 0.0f) || !std::isfinite(length) ||
        !std::isfinite(origin.x + origin.y + origin.z))
        return miss;
    const glm::vec3 d = direction / length;
    const glm::mat4& rotation = m_box->GetRotation();
    const glm::vec3 x = glm::normalize(glm::vec3(rotation * glm::vec4(1, 0, 0, 0)));
    const glm::vec3 n = glm::normalize(glm::vec3(rotation * glm::vec4(0, 1, 0, 0)));
    const glm::vec3 z = glm::normalize(glm::vec3(rotation * glm::vec4(0, 0, 1, 0)));
    const float s = m_box->GetScale();
    const glm::vec3 corner = m_box->GetPosition() + 0.0225f * s * x + 0.01f * s * z;
    const float width = s * (0.46f - 2.0f * 0.0225f);
    const float height = s * (0.32f - 2.0f * 0.01f);
    const float along = glm::dot(d, n);
    if (!(along > 1e-5f))
        return miss;
    const float t = glm::dot(corner - origin, n) / along;
    if (!(t >= 0.0f))
        return miss;
    const glm::vec3 q = origin + t * d;
    const float a = glm::dot(q - corner, x);
    const float b = glm::dot(q - corner, z);
    if (!(a > -0.01125f && a < width + 0.01125f && b > 0.0f && b < height))
        return miss;
    MenuViewIntersection hit;
    hit.distance = t;
    hit.normalizedPosition = glm::vec2(2.0f * a / width - 1.0f, 2.0f * b / height - 1.0f);
    hit.view = kView;
    hit.id = hand ? 1 : 0;
    return hit;
}

void Tablet::SendButton(bool pressed, int32_t hand)
{
    GuiButtonEvent event;
    event.pressed = pressed;
    event.pointer = hand ? 1 : 0;
    DeliverGuiButton(event, kInputMask);
}

void Tablet::CursorDown(const MenuViewIntersection& hit)
{
    SendButton(true, hit.id);
    m_drawingHand = hit.id ? 1 : 0;
}

void Tablet::CursorUp(const MenuViewIntersection& hit)
{
    SendButton(false, hit.id);
    m_lastPoint = glm::ivec2(INT_MAX, INT_MAX);
    m_drawingHand = -1;
}

void Tablet::SetHistogram(const std::vector<glm::vec4>& values, const glm::mat4& colors)
{
    if (Histogram* histogram = FindAs<Histogram>(m_document.get(), "HistogramContent"))
    {
        histogram->SetColorMatrix(colors);
        histogram->SetValues(values);
    }
}

std::vector<glm::vec4> Tablet::GetHistogram() const
{
    if (const Histogram* histogram = FindAs<Histogram>(m_document.get(), "HistogramContent"))
        return histogram->GetValues();
    return {};
}

void Tablet::SetAverageIntensities(const glm::vec4& averages, const glm::mat4& colors)
{
    for (int i = 0; i < 4; ++i)
    {
        Label* label = FindAs<Label>(m_document.get(), "AverageIntenText_" + std::to_string(i));
        if (!label)
            continue;
        const float value = averages[i];
        if (value >= 0.0f && std::isfinite(value))
        {
            const glm::vec4 color = colors[i];
            const std::string hex =
                HexByte(color.r) + HexByte(color.g) + HexByte(color.b) + HexByte(color.a);
            label->SetText("<c#" + hex + ">\u25A0</c>" + FixedPrefix(value, 6), false);
        }
        else
            label->SetText("", true);
    }
}

void Tablet::SetPorosity(float porosity)
{
    std::string text = "<b><c#3C3C3C46>POROSITY </c></b> ";
    if (!std::isnan(porosity))
        text += FixedPrefix(double(porosity) * 100.0, 5) + "%";
    if (Label* label = FindAs<Label>(m_document.get(), "PorosityText"))
        label->SetText(text, true);
}

void Tablet::SetColocResults(const glm::vec2& results)
{
    const char* const formats[2] = {"<b><c#e89c38ff>%1.2f%%</c></b> of the 1st channel's volume",
                                    "<b><c#e89c38ff>%1.2f%%</c></b> of the 2nd channel's volume"};
    for (int i = 0; i < 2; ++i)
        if (Label* label = FindAs<Label>(m_document.get(), "coloc_result_" + std::to_string(i + 1)))
        {
            // Bounded: a huge value prints as many digits as it has.
            char text[512];
            std::snprintf(text, sizeof text, formats[i], double(results[i]) * 100.0);
            label->SetText(text, true);
        }
}
