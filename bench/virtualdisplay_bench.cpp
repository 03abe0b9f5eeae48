// The virtual display's cost per frame: pointing two hands at the panels (ray tests and
// cursor events), and drawing every view into one eye against the same quads drawn bare
// (one program, one buffer pair, one draw each: the floor any panel drawing pays).
#include "BenchCamera.h"
#include "BenchEngineSetup.h"
#include "BenchFigures.h"
#include "interactiveobject/InteractiveObject.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qeshader/Shader.h"
#include "qeframework/qeshader/ShaderCache.h"
#include "qeframework/qetexture/FBO.h"
#include "qeframework/qetexture/TextureManager.h"
#include "qeframework/qevr/PlainController.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "virtualdisplay/VirtualDisplay.h"
#include "virtualdisplay/VirtualDisplayServices.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

namespace
{
class BenchDisplayServices : public VirtualDisplayServices
{
public:
    Qe::Camera* GetCamera() const override { return const_cast<Qe::Camera*>(&camera); }
    Qe::VRWorldTransform* GetVRWorldTransform() const override
    {
        return const_cast<Qe::VRWorldTransform*>(&world);
    }
    PrimativeMeshRenderer* GetInstancedMeshRenderer() const override { return nullptr; }
    void OnToolListClosed() override {}

    Qe::Camera camera;
    Qe::VRWorldTransform world;
};

// One display in front of an eye, every view of the menu shown, both controllers set.
struct Room
{
    Room()
    {
        ok = setup.ok;
        if (!ok)
            return;
        PlaceCamera(services.camera, glm::vec3(0.0f, 0.0f, 1.0f), glm::vec3(0.0f, 0.0f, 1.7f),
                    glm::vec3(0.0f, 1.0f, 1.7f), 90.0f, 1.0f, 0.05f, 50.0f);
        services.camera.UpdateViewMatrix();
        display.Init(&services, nullptr, 2, 2, glm::vec2(1.175f, 0.4f), 0.5f, glm::ivec2(96));
        display.SetHandleObject(std::make_shared<InteractiveSphere>());
        display.Update(0.0f);
        primary = std::make_shared<Qe::VR::PlainController>("right");
        secondary = std::make_shared<Qe::VR::PlainController>("left");
        display.SetControllers(primary, secondary);
        for (int view : {7, 9, 10, 11})
            display.SetViewVisible(view, true);
        eye.Init(1024, 1024, true, true, true, false);
    }

    BenchEngineSetup setup{"virtualdisplay"};
    bool ok = false;
    BenchDisplayServices services;
    VirtualDisplay display;
    Qe::VR::IControllerPtr primary;
    Qe::VR::IControllerPtr secondary;
    Qe::FBO eye;
};

Room& TheRoom()
{
    static Room room;
    return room;
}

void BM_PointTwoHands(benchmark::State& state)
{
    Room& room = TheRoom();
    if (!room.ok)
    {
        state.SkipWithError("no GL context");
        return;
    }
    const glm::vec3 eye(0.0f, 0.0f, 1.7f);
    float sweep = 0.0f;
    for (auto _ : state)
    {
        sweep = sweep > 0.4f ? -0.4f : sweep + 0.001f;
        for (int hand = 0; hand < 2; ++hand)
        {
            const glm::vec3 direction(sweep + 0.1f * float(hand), 1.0f, -0.1f);
            room.display.CursorMove(room.display.GetIntersection(eye, direction, hand, true));
        }
    }
}
BENCHMARK(BM_PointTwoHands);

void BM_DrawEveryView(benchmark::State& state)
{
    Room& room = TheRoom();
    if (!room.ok)
    {
        state.SkipWithError("no GL context");
        return;
    }
    room.eye.Bind();
    for (auto _ : state)
        room.display.Draw(&room.services.camera, true, true);
    OpenGL::Get().Finish();
}
BENCHMARK(BM_DrawEveryView);

// The same ten quads through the same program, each with its own matrix and texture,
// nothing else.
struct BareQuads
{
    BareQuads()
    {
        auto& gl = OpenGL::Get();
        program =
            ShaderCache::Instance().GetProgram("VirtualDisplay.fs", "VirtualDisplayCurved.vs");
        gl.GenBuffers(2, buffers);
        const float vertices[8] = {0, 0, 1, 0, 0, 1, 1, 1};
        const uint32_t indices[6] = {0, 1, 2, 1, 3, 2};
        gl.BindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        gl.BufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
    }
    ~BareQuads()
    {
        auto& gl = OpenGL::Get();
        gl.BindBuffer(GL_ARRAY_BUFFER, 0);
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        gl.DeleteBuffers(2, buffers);
    }
    void Draw(Room& room)
    {
        auto& gl = OpenGL::Get();
        const glm::mat4 viewProjection = room.services.camera.GetProjectionMatrix() *
                                         room.services.camera.GetViewProjectionMatrix();
        const int32_t uv = program->a_uv.location;
        program->Use();
        gl.BindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        if (uv != -1)
        {
            gl.EnableVertexAttribArray(GLuint(uv));
            gl.VertexAttribPointer(GLuint(uv), 2, GL_FLOAT, GL_FALSE, 8, nullptr);
        }
        for (int view = 0; view < 10; ++view)
        {
            const glm::mat4 wvp = viewProjection * room.display.GetViewModelMatrix(view);
            gl.UniformMatrix4fv(program->u_WVP.location, 1, GL_FALSE, &wvp[0][0]);
            room.display.GetFrameBuffer(view)->BindColorTexture(0);
            gl.DrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
        }
        if (uv != -1)
            gl.DisableVertexAttribArray(GLuint(uv));
    }

    Qe::Shader* program = nullptr;
    GLuint buffers[2] = {0, 0};
};

void BM_DrawBareQuads(benchmark::State& state)
{
    Room& room = TheRoom();
    if (!room.ok)
    {
        state.SkipWithError("no GL context");
        return;
    }
    BareQuads bare;
    room.eye.Bind();
    for (auto _ : state)
        bare.Draw(room);
    OpenGL::Get().Finish();
}
BENCHMARK(BM_DrawBareQuads);

// The display's drawing per eye against the bare quads, both timed on the processor (the
// driver's queued work included up to a final finish), and their ratio.
void BM_DrawRatio(benchmark::State& state)
{
    Room& room = TheRoom();
    if (!room.ok)
    {
        state.SkipWithError("no GL context");
        return;
    }
    auto& gl = OpenGL::Get();
    BareQuads bare;
    room.eye.Bind();
    constexpr int kFrames = 2000;
    double display = 0.0;
    double quads = 0.0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kFrames; ++i)
            room.display.Draw(&room.services.camera, true, true);
        gl.Finish();
        display = Seconds(start) / kFrames * 1000.0;
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < kFrames; ++i)
            bare.Draw(room);
        gl.Finish();
        quads = Seconds(start) / kFrames * 1000.0;
    }
    Print("display_draw_every_view", display, "ms");
    Print("bare_quads", quads, "ms");
    Print("display_over_bare", quads > 0.0 ? display / quads : 0.0, "x");
}
BENCHMARK(BM_DrawRatio)->Iterations(1);
} // namespace
