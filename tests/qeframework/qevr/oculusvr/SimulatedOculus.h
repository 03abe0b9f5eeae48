#pragma once
// A scripted Oculus runtime for the tests: sessions, swap chains and the mirror as GL
// textures in the current context, tracking and input as the test sets them, a clock
// that moves a step at every reading, and a record of what the engine submitted.
#include "platform/OculusRuntime.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qevr/shared/StereoScene.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace VeTest
{
using namespace Platform;

struct SimulatedChain
{
    OculusTextureSwapChainDesc desc;
    std::vector<GLuint> images;
    int current = 0;
    int committed = -1;
};

struct SubmittedFrame
{
    int64_t frameIndex = -1;
    uint32_t layerCount = 0;
    OculusLayerEyeFov layer;
    OculusViewScaleDesc viewScale;
    bool hadViewScale = false;
    TextureContents eyes[2];
};

struct Vibration
{
    OculusControllerType controller;
    float frequency;
    float amplitude;
};

class SimulatedOculus final : public OculusRuntime
{
public:
    // Script.
    OculusResult initializeResult = kOculusSuccess;
    OculusResult createResult = kOculusSuccess;
    OculusHmdDesc hmd;
    OculusSizei fovTextureSize[2] = {{24, 20}, {24, 20}};
    OculusPosef eyeOffsets[2];
    int chainLength = 3;
    bool chainsFail = false;
    bool mirrorFails = false;
    OculusTrackingState tracking;
    OculusInputState input[2]; // left Touch, right Touch
    bool inputFails = false;
    bool mounted = false;
    double clock = 100.0;
    double clockStep = 0.001;
    OculusResult submitResult = kOculusSuccess;

    // What happened.
    int initializeCount = 0;
    int shutdownCount = 0;
    int createCount = 0;
    int destroyCount = 0;
    std::vector<SubmittedFrame> frames;
    std::vector<double> submitTimes;
    std::vector<Vibration> vibrations;
    std::vector<OculusMirrorTextureDesc> mirrors;
    int liveMirrors = 0;

    SimulatedOculus()
    {
        hmd.type = 14;
        hmd.productName = "Simulated Rift";
        hmd.manufacturer = "Simulated Maker";
        hmd.defaultEyeFov[0] = {0.9f, 1.1f, 1.2f, 0.8f}; // up, down, left, right
        hmd.defaultEyeFov[1] = {0.9f, 1.1f, 0.8f, 1.2f};
        hmd.displayRefreshRate = 90.0f;
        eyeOffsets[0].position = {-0.032f, 0.0f, 0.0f};
        eyeOffsets[1].position = {0.032f, 0.0f, 0.0f};
    }
    ~SimulatedOculus() override
    {
        for (auto& [handle, chain] : m_chains)
            DeleteImages(*chain);
        if (m_mirrorTexture)
            OpenGL::Get().DeleteTextures(1, &m_mirrorTexture);
    }

    int LiveChains() const { return int(m_chains.size()); }
    const OculusErrorInfo& LastError() const { return m_lastError; }

    OculusResult ovr_Initialize() override
    {
        ++initializeCount;
        return Fail(initializeResult, "simulated initialisation failure");
    }
    void ovr_Shutdown() override { ++shutdownCount; }
    OculusResult ovr_Create(OculusSession& session) override
    {
        if (OculusFailed(createResult))
        {
            session = nullptr;
            return Fail(createResult, "simulated session failure");
        }
        ++createCount;
        session = reinterpret_cast<OculusSession>(&m_sessionTag);
        return kOculusSuccess;
    }
    void ovr_Destroy(OculusSession) override { ++destroyCount; }
    OculusHmdDesc ovr_GetHmdDesc(OculusSession) override { return hmd; }
    OculusSizei ovr_GetFovTextureSize(OculusSession, int32_t eye, const OculusFovPort&,
                                      float pixelsPerDisplayPixel) override
    {
        lastPixelsPerDisplayPixel = pixelsPerDisplayPixel;
        return fovTextureSize[eye == 0 ? 0 : 1];
    }
    OculusEyeRenderDesc ovr_GetRenderDesc2(OculusSession, int32_t eye,
                                           const OculusFovPort& fov) override
    {
        OculusEyeRenderDesc desc;
        desc.eye = eye;
        desc.fov = fov;
        desc.hmdToEyePose = eyeOffsets[eye == 0 ? 0 : 1];
        return desc;
    }
    OculusResult ovr_CreateTextureSwapChainGL(OculusSession, const OculusTextureSwapChainDesc& desc,
                                              OculusTextureSwapChain& chain) override
    {
        chain = nullptr;
        if (chainsFail || desc.width <= 0 || desc.height <= 0)
            return Fail(-1005, "simulated swap-chain failure");
        auto record = std::make_unique<SimulatedChain>();
        record->desc = desc;
        auto& gl = OpenGL::Get();
        record->images.resize(size_t(chainLength));
        gl.GenTextures(GLsizei(chainLength), record->images.data());
        for (GLuint image : record->images)
        {
            gl.BindTexture(GL_TEXTURE_2D, image);
            gl.TexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, desc.width, desc.height, 0, GL_RGBA,
                          GL_UNSIGNED_BYTE, nullptr);
        }
        gl.BindTexture(GL_TEXTURE_2D, 0);
        chain = reinterpret_cast<OculusTextureSwapChain>(record.get());
        m_chains[chain] = std::move(record);
        return kOculusSuccess;
    }
    OculusResult ovr_GetTextureSwapChainLength(OculusSession, OculusTextureSwapChain chain,
                                               int32_t& length) override
    {
        SimulatedChain* c = Chain(chain);
        length = c ? int32_t(c->images.size()) : 0;
        return c ? kOculusSuccess : -1;
    }
    OculusResult ovr_GetTextureSwapChainBufferGL(OculusSession, OculusTextureSwapChain chain,
                                                 int32_t index, uint32_t& texture) override
    {
        SimulatedChain* c = Chain(chain);
        if (!c || index < 0 || index >= int32_t(c->images.size()))
            return -1;
        texture = c->images[size_t(index)];
        return kOculusSuccess;
    }
    OculusResult ovr_GetTextureSwapChainCurrentIndex(OculusSession, OculusTextureSwapChain chain,
                                                     int32_t& index) override
    {
        SimulatedChain* c = Chain(chain);
        index = c ? c->current : 0;
        return c ? kOculusSuccess : -1;
    }
    OculusResult ovr_CommitTextureSwapChain(OculusSession, OculusTextureSwapChain chain) override
    {
        SimulatedChain* c = Chain(chain);
        if (!c)
            return -1;
        c->committed = c->current;
        c->current = (c->current + 1) % int(c->images.size());
        ++commits;
        return kOculusSuccess;
    }
    void ovr_DestroyTextureSwapChain(OculusSession, OculusTextureSwapChain chain) override
    {
        auto it = m_chains.find(chain);
        if (it != m_chains.end())
        {
            DeleteImages(*it->second);
            m_chains.erase(it);
        }
    }
    OculusResult ovr_CreateMirrorTextureWithOptionsGL(OculusSession,
                                                      const OculusMirrorTextureDesc& desc,
                                                      OculusMirrorTexture& mirror) override
    {
        mirrors.push_back(desc);
        mirror = nullptr;
        if (mirrorFails || liveMirrors > 0)
            return Fail(-1006, "simulated mirror failure");
        auto& gl = OpenGL::Get();
        gl.GenTextures(1, &m_mirrorTexture);
        gl.BindTexture(GL_TEXTURE_2D, m_mirrorTexture);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, desc.width, desc.height, 0, GL_RGBA,
                      GL_UNSIGNED_BYTE, nullptr);
        gl.BindTexture(GL_TEXTURE_2D, 0);
        m_mirrorSize = {desc.width, desc.height};
        ++liveMirrors;
        mirror = reinterpret_cast<OculusMirrorTexture>(&m_mirrorTag);
        return kOculusSuccess;
    }
    OculusResult ovr_GetMirrorTextureBufferGL(OculusSession, OculusMirrorTexture mirror,
                                              uint32_t& texture) override
    {
        texture = mirror ? m_mirrorTexture : 0;
        return mirror ? kOculusSuccess : -1;
    }
    void ovr_DestroyMirrorTexture(OculusSession, OculusMirrorTexture mirror) override
    {
        if (mirror && m_mirrorTexture)
        {
            OpenGL::Get().DeleteTextures(1, &m_mirrorTexture);
            m_mirrorTexture = 0;
            --liveMirrors;
        }
    }
    OculusErrorInfo ovr_GetLastErrorInfo() override { return m_lastError; }
    double ovr_GetPredictedDisplayTime(OculusSession, int64_t frameIndex) override
    {
        predictedFrameIndex = frameIndex;
        return clock + 0.02;
    }
    double ovr_GetTimeInSeconds() override
    {
        clock += clockStep;
        return clock;
    }
    OculusTrackingState ovr_GetTrackingState(OculusSession, double absTime,
                                             bool latencyMarker) override
    {
        trackingAskedFor = absTime;
        latencyMarkerSet = latencyMarker;
        return tracking;
    }
    OculusResult ovr_GetInputState(OculusSession, OculusControllerType controller,
                                   OculusInputState& state) override
    {
        if (inputFails)
            return Fail(-1001, "simulated input failure");
        state = input[controller == OculusControllerType::RTouch ? 1 : 0];
        return kOculusSuccess;
    }
    OculusResult ovr_GetSessionStatus(OculusSession, OculusSessionStatus& status) override
    {
        status.hmdPresent = true;
        status.hmdMounted = mounted;
        return kOculusSuccess;
    }
    OculusResult ovr_SetControllerVibration(OculusSession, OculusControllerType controller,
                                            float frequency, float amplitude) override
    {
        vibrations.push_back({controller, frequency, amplitude});
        return kOculusSuccess;
    }
    OculusResult ovr_SubmitFrame2(OculusSession, int64_t frameIndex,
                                  const OculusViewScaleDesc* viewScale,
                                  const OculusLayerEyeFov* const* layers,
                                  uint32_t layerCount) override
    {
        submitTimes.push_back(clock);
        SubmittedFrame frame;
        frame.frameIndex = frameIndex;
        frame.layerCount = layerCount;
        frame.hadViewScale = viewScale != nullptr;
        if (viewScale)
            frame.viewScale = *viewScale;
        if (layerCount > 0 && layers && layers[0])
        {
            frame.layer = *layers[0];
            for (int e = 0; e < 2; ++e)
            {
                SimulatedChain* c = Chain(frame.layer.colorTexture[e]);
                if (c && c->committed >= 0)
                    frame.eyes[e] = ReadTexture(c->images[size_t(c->committed)]);
            }
        }
        frames.push_back(std::move(frame));
        PaintMirror();
        return submitResult;
    }

    double lastPixelsPerDisplayPixel = 0.0;
    int64_t predictedFrameIndex = -1;
    double trackingAskedFor = 0.0;
    bool latencyMarkerSet = false;
    int commits = 0;

private:
    OculusResult Fail(OculusResult result, const char* text)
    {
        if (OculusFailed(result))
            m_lastError = {result, text};
        return result;
    }
    SimulatedChain* Chain(OculusTextureSwapChain chain)
    {
        auto it = m_chains.find(chain);
        return it == m_chains.end() ? nullptr : it->second.get();
    }
    static void DeleteImages(SimulatedChain& chain)
    {
        if (!chain.images.empty())
            OpenGL::Get().DeleteTextures(GLsizei(chain.images.size()), chain.images.data());
        chain.images.clear();
    }
    // The runtime keeps its mirror top row first: the upper half red, the lower green.
    void PaintMirror()
    {
        if (!m_mirrorTexture)
            return;
        std::vector<RGBA8> pixels(size_t(m_mirrorSize.w) * size_t(m_mirrorSize.h));
        for (int row = 0; row < m_mirrorSize.h; ++row)
            for (int x = 0; x < m_mirrorSize.w; ++x)
                pixels[size_t(row * m_mirrorSize.w + x)] =
                    row < m_mirrorSize.h / 2 ? RGBA8{255, 0, 0, 255} : RGBA8{0, 255, 0, 255};
        auto& gl = OpenGL::Get();
        gl.BindTexture(GL_TEXTURE_2D, m_mirrorTexture);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, m_mirrorSize.w, m_mirrorSize.h, GL_RGBA,
                         GL_UNSIGNED_BYTE, pixels.data());
        gl.BindTexture(GL_TEXTURE_2D, 0);
    }

    int m_sessionTag = 0;
    int m_mirrorTag = 0;
    std::map<OculusTextureSwapChain, std::unique_ptr<SimulatedChain>> m_chains;
    GLuint m_mirrorTexture = 0;
    OculusSizei m_mirrorSize;
    OculusErrorInfo m_lastError;
};
} // namespace VeTest
