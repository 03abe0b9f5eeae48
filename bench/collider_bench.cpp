// The mesh collider's tree against a loop over every triangle, on a closed mesh of one
// million triangles: ray queries per second of both (the ratio is the "speedup" counter),
// and the time to build the tree.
#include "qeframework/qescene/collision/MeshCollider.h"
#include "qeframework/qescene/collision/detail/TriangleTree.h"
#include "support/ClosedMeshes.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <random>

namespace
{
const VeTest::TriangleMesh& Mesh()
{
    // 1000 x 500 quads of a torus: exactly one million triangles.
    static const VeTest::TriangleMesh mesh = VeTest::Torus(2.0f, 0.6f, 1000, 500);
    return mesh;
}

struct Ray
{
    glm::vec3 origin;
    glm::vec3 direction;
};

std::vector<Ray> Rays(size_t count)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<Ray> rays;
    for (size_t i = 0; i < count; ++i)
    {
        const glm::vec3 origin(unit(random) * 3.0f, unit(random) * 3.0f, unit(random));
        rays.push_back(
            {origin, glm::normalize(glm::vec3(unit(random), unit(random), unit(random)))});
    }
    return rays;
}

std::unique_ptr<MeshCollider> Collider()
{
    auto collider = std::make_unique<MeshCollider>();
    std::vector<float> positions = Mesh().positions;
    std::vector<int32_t> indices = Mesh().indices;
    collider->Build(positions, indices);
    return collider;
}

void BM_ColliderTreeBuild(benchmark::State& state)
{
    for (auto _ : state)
    {
        auto collider = Collider();
        benchmark::DoNotOptimize(collider->GetTriangleCount());
    }
    state.counters["triangles"] = double(Mesh().TriangleCount());
}
BENCHMARK(BM_ColliderTreeBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ColliderRays(benchmark::State& state)
{
    const auto collider = Collider();
    const std::vector<Ray> rays = Rays(4096);
    size_t i = 0;
    int64_t hits = 0;
    for (auto _ : state)
    {
        const Ray& ray = rays[i++ % rays.size()];
        float distance = 0.0f;
        int32_t count = 0;
        hits += collider->Raycast(ray.origin, ray.direction, distance, count) ? 1 : 0;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hit_fraction"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_ColliderRays);

double BruteForceSecondsPerRay(const std::vector<Qe::Collision::Triangle>& triangles,
                               const std::vector<Ray>& rays)
{
    const auto start = std::chrono::steady_clock::now();
    for (const Ray& ray : rays)
    {
        int count = 0;
        for (const Qe::Collision::Triangle& t : triangles)
        {
            float distance = 0.0f;
            count += Qe::Collision::RayTriangle(ray.origin, ray.direction, t, distance) ? 1 : 0;
        }
        benchmark::DoNotOptimize(count);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
           double(rays.size());
}

// The same rays through every triangle; the speedup counter is brute force time over tree
// time per ray, measured in the same run.
void BM_BruteForceRays(benchmark::State& state)
{
    const VeTest::TriangleMesh& mesh = Mesh();
    std::vector<Qe::Collision::Triangle> triangles;
    for (size_t i = 0; i < mesh.indices.size(); i += 3)
        triangles.push_back({mesh.Vertex(mesh.indices[i]), mesh.Vertex(mesh.indices[i + 1]),
                             mesh.Vertex(mesh.indices[i + 2])});
    const std::vector<Ray> rays = Rays(16);
    double bruteSeconds = 0.0;
    for (auto _ : state)
        bruteSeconds = BruteForceSecondsPerRay(triangles, rays);
    const auto collider = Collider();
    const std::vector<Ray> many = Rays(4096);
    const auto start = std::chrono::steady_clock::now();
    for (const Ray& ray : many)
    {
        float distance = 0.0f;
        int32_t count = 0;
        benchmark::DoNotOptimize(collider->Raycast(ray.origin, ray.direction, distance, count));
    }
    const double treeSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
        double(many.size());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(rays.size()));
    state.counters["brute_rays_per_s"] = 1.0 / bruteSeconds;
    state.counters["tree_rays_per_s"] = 1.0 / treeSeconds;
    state.counters["speedup"] = bruteSeconds / treeSeconds;
}
BENCHMARK(BM_BruteForceRays)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace
