// The free-hand drawings each frame: 100,000 stroke nodes (1,000 strokes of 100 points)
// rebuilt into the brush's vertex arrays, and drawn by the "FlatLitBrush" programs at
// 1280 x 720 on a headless OpenGL 4.5 compatibility context (llvmpipe here).
#include "BenchCamera.h"
#include "BenchGLContext.h"

#include "foundation/drawingmanager/DrawingManager.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qeshader/ShaderCache.h"
#include "qeframework/qetexture/FBO.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>

namespace
{
constexpr int kWidth = 1280, kHeight = 720;
constexpr int kStrokes = 1000, kPoints = 100;

// Random walks in a unit cube, half of them flat bands and half tubes.
void FillDrawing(DrawingManager& drawings)
{
    std::mt19937 random(41);
    std::uniform_real_distribution<float> unit(-0.5f, 0.5f), step(-0.01f, 0.01f);
    for (int s = 0; s < kStrokes; ++s)
    {
        DrawingManager::Stroke stroke;
        glm::vec3 at(unit(random), unit(random), unit(random));
        for (int k = 0; k < kPoints; ++k)
        {
            AnnotationRecords::DrawingNode node;
            node.position = at;
            node.direction = glm::vec3(0.0f, 0.0f, 1.0f);
            node.color = glm::vec3(255.0f, 127.0f, 0.0f);
            node.width = 0.004f;
            node.strokeId = uint16_t(s);
            node.action = 1;
            node.brushMode = s % 2;
            stroke.push_back(node);
            at += glm::vec3(step(random), step(random), step(random));
        }
        drawings.AddStroke(stroke);
    }
}

void DrawingRebuild100k(benchmark::State& state)
{
    DrawingManager drawings;
    FillDrawing(drawings);
    for (auto _ : state)
    {
        drawings.Update(0.011);
        benchmark::DoNotOptimize(drawings.GetVertexBuffers().data());
        drawings.ResetFrameBuffers();
    }
    state.counters["nodes"] = double(kStrokes * kPoints);
}
BENCHMARK(DrawingRebuild100k)->Unit(benchmark::kMillisecond);

void DrawingDraw100k(benchmark::State& state)
{
    static const bool context = MakeContext();
    if (!context)
    {
        state.SkipWithError("no OpenGL 4.5 context");
        return;
    }
    Qe::FileSystem::AddResourcesSearchPath(std::filesystem::path(VE_PROJECT_DIR) / "data");
    ShaderCache::Instance().SetPath("shaders/");
    Qe::FBO target;
    if (target.Init(kWidth, kHeight, true, false, true, true) != 0)
    {
        state.SkipWithError("no frame buffer");
        return;
    }
    Qe::Camera camera;
    PlaceCamera(camera, glm::vec3(0.0f, 0.0f, 1.0f), glm::vec3(0.0f, -2.2f, 0.0f), glm::vec3(0.0f),
                60.0f, float(kWidth) / float(kHeight), 0.05f, 100.0f);
    auto drawings = std::make_unique<DrawingManager>();
    FillDrawing(*drawings);
    auto& gl = OpenGL::Get();
    for (auto _ : state)
    {
        target.Bind();
        gl.Viewport(0, 0, kWidth, kHeight);
        gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        gl.DepthMask(GL_TRUE);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawings->Update(0.011);
        drawings->Draw(camera);
        drawings->ResetFrameBuffers();
        gl.Finish();
    }
    state.counters["nodes"] = double(kStrokes * kPoints);
    drawings.reset();
    ShaderCache::Instance().Release();
}
BENCHMARK(DrawingDraw100k)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
} // namespace
