// The main thread's CPU per frame of two tools' strokes, measured with the thread's own CPU
// clock: the mesh corrector's brush on a sphere of 163,842 vertices (the tip's sphere mapped
// into the mesh, the GPU paint pass issued and its counter read, the tip drawn) and the block
// selector's painting on a stack of 4,096 blocks with 64 or half of them selected (the tool's
// frame: the marker drawn and the block under a moving tip selected; apart from it, the
// project's frame drawing the selection). Prints each frame's median and best beside its budget
// (brush 0.5 ms, block painting 0.1 ms); the machine may be shared, so compare only figures of
// the same run.
#include "BenchEngineSetup.h"

#include "foundation/surfacemesh/SurfaceMesh.h"
#include "foundation/voxels/autoannotation/blockselector/BlockSelector.h"
#include "foundation/voxels/autoannotation/blockselector/BlockSelectorProject.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "qeframework/qeshader/ShaderCache.h"
#include "support/SurfaceMeshes.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <glm/gtc/matrix_transform.hpp>
#include <string>
#include <vector>

namespace
{
double ThreadMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

struct Figures
{
    std::vector<double> frames;
    void Print(const char* name, double budget)
    {
        if (frames.empty())
            return;
        std::sort(frames.begin(), frames.end());
        std::printf("%s: median %.4f ms, best %.4f ms main-thread CPU per frame (budget %.1f ms)\n",
                    name, frames[frames.size() / 2], frames.front(), budget);
    }
};

class StackProject : public BlockSelectorProject
{
public:
    int GetBlockSelectorPyramidHeight() const override { return 4; }
    int GetBlockSelectorTreeK() const override { return 8; }
    void GetBlockSelectorVolumeBox(glm::vec3& min, glm::vec3& max) const override
    {
        min = glm::vec3(0.0f);
        max = glm::vec3(1.0f);
    }
    GeometryRenderer* GetBlockSelectorRenderer() const override { return &renderer; }
    mutable GeometryRenderer renderer{10};
};

void BM_BlockPaintingFrame(benchmark::State& state)
{
    auto project = std::make_shared<StackProject>();
    BlockSelector selector(project);
    selector.SetLevel(4); // 16 x 16 x 16 blocks
    // Rows of blocks selected already: every other row, or the first rows of one layer.
    const int rows = int(state.range(0)) / 16;
    for (int row = 0; row < rows; ++row)
        for (int x = 0; x < 16; ++x)
        {
            const int y = (2 * row) % 16, z = (2 * row) / 16;
            selector.Pick((glm::vec3(x, y, z) + 0.5f) / 16.0f, 2);
        }
    GeometryRenderer marker(10);
    Figures painting, drawing;
    float t = 0.0f;
    for (auto _ : state)
    {
        // The tip strokes to and fro along a row that was not selected: the selection grows
        // by that row's 16 blocks at most.
        const glm::vec3 tip(0.5f + 0.45f * std::sin(t), 1.5f / 16.0f, 0.5f / 16.0f);
        t += 0.05f;
        // The tool's frame: the marker and the pick.
        const double start = ThreadMs();
        marker.AddVertex(tip, 0.005f, glm::ivec4(0, 240, 15, 255));
        marker.EmitPoints();
        selector.Pick(tip, 2);
        const double picked = ThreadMs();
        // The project's frame draws the selection.
        selector.Draw();
        const double drawn = ThreadMs();
        project->renderer.Clear(false);
        marker.Clear(false);
        painting.frames.push_back(picked - start);
        drawing.frames.push_back(drawn - picked);
        state.SetIterationTime((drawn - start) * 1e-3);
    }
    const std::string selected = ", " + std::to_string(state.range(0)) + " selected";
    painting.Print(("block painting (the tool's frame)" + selected).c_str(), 0.1);
    drawing.Print(("selection drawing (the project's frame)" + selected).c_str(), 0.1);
}
BENCHMARK(BM_BlockPaintingFrame)->UseManualTime()->Iterations(2000)->Arg(64)->Arg(2048);

void BM_BrushFrame(benchmark::State& state)
{
    BenchEngineSetup setup("correctortools");
    if (!setup.ok)
    {
        state.SkipWithError("no headless OpenGL context");
        return;
    }
    Qe::Shader* paint = ShaderCache::Instance().GetComputeProgram("EditMesh.cs");
    if (!paint || !paint->IsValid())
    {
        state.SkipWithError("the paint program did not build");
        return;
    }
    auto& gl = OpenGL::Get();
    GLuint counter = 0;
    gl.GenBuffers(1, &counter);
    auto mesh =
        VeTest::MakeSurfaceMesh("sphere", VeTest::Icosphere(7, 0.1f), glm::vec3(0.0f), false);
    mesh->PushToVideoMemory(false);
    const glm::mat4 model = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 1.2f, -0.4f));
    GeometryRenderer renderer(10);
    Figures figures;
    float t = 0.0f;
    for (auto _ : state)
    {
        // The tip strokes over the sphere's surface.
        const glm::vec3 tip =
            glm::vec3(model * glm::vec4(0.1f * std::cos(t), 0.1f * std::sin(t), 0.0f, 1.0f));
        t += 0.02f;
        const float radius = 0.0208f;
        const double start = ThreadMs();
        mesh->SetPaintRequested(true);
        const glm::mat4 local = glm::inverse(model);
        const glm::vec3 centre(local * glm::vec4(tip, 1.0f));
        mesh->DispatchPaint(paint, glm::vec4(centre, radius * glm::length(glm::vec3(local[0]))),
                            counter, false);
        renderer.AddVertex(tip, radius, glm::ivec3(10, 120, 10));
        renderer.EmitSWCSpheres();
        const double ms = ThreadMs() - start;
        renderer.Clear(false);
        figures.frames.push_back(ms);
        state.SetIterationTime(ms * 1e-3);
    }
    state.counters["painted"] = double(mesh->GetPaintedVertexCount());
    state.counters["vertices"] = double(mesh->GetVertexCount());
    gl.DeleteBuffers(1, &counter);
    figures.Print("brush", 0.5);
}
BENCHMARK(BM_BrushFrame)->UseManualTime()->Iterations(500);
} // namespace
