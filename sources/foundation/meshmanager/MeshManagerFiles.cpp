#include "foundation/meshmanager/MeshManager.h"

#include "foundation/surfacemesh/MeshRecord.h"
#include "foundation/surfacemesh/MeshStoreKeys.h"
#include "foundation/surfacemesh/SurfaceMesh.h"
#include "logging/Print.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace
{
// Lines are collected in a buffer of this size before each write.
constexpr size_t kExportBufferBytes = 1 << 20;
// Progress is published every so many lines (a cancel is seen at every line).
constexpr uint64_t kProgressLines = 4096;
// The reason of an export step that saw a cancel request.
const char* const kCancelled = "cancelled";

std::string LowerExtension(const std::filesystem::path& path)
{
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

// OBJ text written into a buffer: "%f" numbers (fixed, six decimals) and 1-based indices.
class ObjWriter
{
public:
    explicit ObjWriter(std::FILE* file) : m_file(file) { m_buffer.reserve(kExportBufferBytes); }

    void Vertex(const float* xyz)
    {
        Reserve(128);
        m_buffer += 'v';
        for (int i = 0; i < 3; ++i)
        {
            m_buffer += ' ';
            Append(std::to_chars(m_end, m_end + 64, xyz[i], std::chars_format::fixed, 6));
        }
        m_buffer += '\n';
    }
    void Face(uint64_t a, uint64_t b, uint64_t c)
    {
        Reserve(80);
        m_buffer += 'f';
        for (uint64_t index : {a, b, c})
        {
            m_buffer += ' ';
            Append(std::to_chars(m_end, m_end + 32, index + 1));
        }
        m_buffer += '\n';
    }
    bool Flush()
    {
        const bool written =
            std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_file) == m_buffer.size();
        m_buffer.clear();
        return written;
    }
    bool Failed() const { return m_failed; }

private:
    void Reserve(size_t bytes)
    {
        if (m_buffer.size() + bytes > kExportBufferBytes && !Flush())
            m_failed = true;
    }
    void Append(std::to_chars_result result) { m_buffer.append(m_end, result.ptr); }

    std::FILE* m_file;
    std::string m_buffer;
    char m_end[64];
    bool m_failed = false;
};
} // namespace

void MeshManager::StartIOThread(std::function<void()> job)
{
    WaitForIO();
    m_ioCancel = false;
    m_ioThread = std::make_shared<std::thread>(std::move(job));
}

void MeshManager::WaitForIO()
{
    if (m_ioThread && m_ioThread->joinable())
        m_ioThread->join();
}

void MeshManager::StartImport(const std::vector<std::string>& paths)
{
    StartIOThread([this, paths] { ImportMeshes(paths); });
}

void MeshManager::StartExport(const std::vector<std::string>& names,
                              const std::vector<std::string>& paths)
{
    StartIOThread([this, names, paths] { ExportMeshesOBJ(names, paths); });
}

std::vector<std::string> MeshManager::GetIOErrors() const
{
    std::lock_guard<std::mutex> lock(m_ioMutex);
    return m_io.errors;
}

void MeshManager::BeginIO(int32_t itemCount)
{
    std::lock_guard<std::mutex> lock(m_ioMutex);
    m_io = IOState{};
    m_io.itemCount = itemCount;
}

void MeshManager::FailIO(const std::string& reason)
{
    Print(LogLevel::Error, "%s", reason.c_str());
    std::lock_guard<std::mutex> lock(m_ioMutex);
    m_io.errors.push_back(reason);
}

bool MeshManager::EndIO(bool result)
{
    std::lock_guard<std::mutex> lock(m_ioMutex);
    m_io.progress = 100.0f;
    return result && m_io.errors.empty();
}

bool MeshManager::IsIOCancelled()
{
    // The job that sees the request consumes it.
    return m_ioCancel.exchange(false);
}

bool MeshManager::ImportMeshes(const std::vector<std::string>& paths)
{
    BeginIO(int32_t(paths.size()));
    for (size_t i = 0; i < paths.size(); ++i)
    {
        if (IsIOCancelled())
            return EndIO(false);
        {
            std::lock_guard<std::mutex> lock(m_ioMutex);
            m_io.itemName = std::filesystem::path(paths[i]).filename().string();
            ++m_io.itemIndex;
        }
        Print(LogLevel::Info, "%s", paths[i].c_str());
        if (Ve::Status imported = ImportOneFile(paths[i]); !imported)
            FailIO(imported.Reason());
        std::lock_guard<std::mutex> lock(m_ioMutex);
        m_io.progress = float(i + 1) / float(paths.size()) * 100.0f;
    }
    return EndIO(true);
}

Ve::Status MeshManager::ImportOneFile(const std::string& path)
{
    const std::filesystem::path file(path);
    const std::string ext = LowerExtension(file);
    using Importer =
        Ve::Status (SurfaceMesh::*)(const std::filesystem::path&, ProjectIO::DBAccessor&);
    Importer importer = nullptr;
    if (ext == ".obj")
        importer = &SurfaceMesh::ImportOBJ;
    else if (ext == ".glb")
        importer = &SurfaceMesh::ImportGLB;
    else if (ext == ".fbx")
        importer = &SurfaceMesh::ImportFBX;
    else if (ext == ".ng")
        importer = &SurfaceMesh::ImportNGMesh;
    else if (ext == ".stp" || ext == ".step")
        importer = &SurfaceMesh::ImportSTEP;
    if (!importer)
        return Ve::Status::Ok();
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        return Ve::Status::Error(file.filename().string() + ": the file does not exist");
    const std::string name = MeshStoreKeys::NameOfImportedFile(file.filename().string());
    SurfaceMesh mesh(0, name, 0, -1);
    return (mesh.*importer)(file, m_db);
}

bool MeshManager::ExportMeshesOBJ(const std::vector<std::string>& names,
                                  const std::vector<std::string>& paths)
{
    BeginIO(int32_t(paths.size()));
    if (names.size() != paths.size())
    {
        FailIO("The export was given " + std::to_string(names.size()) + " meshes and " +
               std::to_string(paths.size()) + " files");
        return EndIO(false);
    }
    uint64_t total = 0;
    for (const std::string& name : names)
    {
        const MeshMeta meta =
            m_db.GetNamedValue<MeshMeta>(MeshStoreKeys::Of(MeshStoreKeys::Meta, name), {});
        total +=
            uint64_t(std::max(meta.vertexCount, 0)) + uint64_t(std::max(meta.triangleCount, 0));
    }
    {
        std::lock_guard<std::mutex> lock(m_ioMutex);
        m_io.totalWork = total;
    }
    for (size_t i = 0; i < paths.size(); ++i)
    {
        {
            std::lock_guard<std::mutex> lock(m_ioMutex);
            ++m_io.itemIndex;
            m_io.itemName = std::filesystem::path(paths[i]).filename().string();
        }
        const Ve::Status exported = ExportOneMesh(names[i], paths[i]);
        if (!exported && exported.Reason() == kCancelled)
            return EndIO(false);
        if (!exported)
            FailIO(exported.Reason());
    }
    return EndIO(true);
}

void MeshManager::AdvanceExport(uint64_t lines)
{
    std::lock_guard<std::mutex> lock(m_ioMutex);
    m_io.doneWork += lines;
    // Meshes without a meta record count for nothing; 100 is left for the end of the job.
    if (m_io.totalWork > 0)
        m_io.progress =
            std::min(99.9f, float(double(m_io.doneWork) / double(m_io.totalWork) * 100.0));
}

Ve::Status MeshManager::ExportOneMesh(const std::string& name, const std::string& path)
{
    std::string key, bytes;
    if (!m_db.FormKey(MeshStoreKeys::Of(MeshStoreKeys::Record, name), key) ||
        !m_db.GetRaw(key, bytes))
        return Ve::Status::Error(name + ": no such mesh is stored");
    const auto decoded =
        MeshRecord::Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (!decoded)
        return Ve::Status::Error(name + ": " + decoded.Reason());
    const MeshRecord& record = decoded.Value();
    std::vector<float> vertices(size_t(record.rawVertexBytes) / 4);
    std::vector<uint8_t> indices(size_t(record.rawIndexBytes));
    if (Ve::Status s = MeshBlocks::Decompress(record.vertexBlob, vertices.data(),
                                              size_t(record.rawVertexBytes));
        !s)
        return Ve::Status::Error(name + ": vertices: " + s.Reason());
    if (Ve::Status s =
            MeshBlocks::Decompress(record.indexBlob, indices.data(), size_t(record.rawIndexBytes));
        !s)
        return Ve::Status::Error(name + ": indices: " + s.Reason());

    std::filesystem::path target(path);
    if (target.has_extension())
        target.replace_extension(".obj");
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(target.c_str(), "wb"),
                                                               &std::fclose);
    if (!file)
        return Ve::Status::Error(target.string() + ": " + std::strerror(errno));

    ObjWriter writer(file.get());
    uint64_t lines = 0;
    const auto step = [this, &lines]
    {
        ++lines;
        if (lines % kProgressLines == 0)
            AdvanceExport(kProgressLines);
        return !m_ioCancel.load();
    };
    const size_t stride = size_t(record.floatsPerVertex);
    for (size_t v = 0; v + stride <= vertices.size(); v += stride)
    {
        writer.Vertex(&vertices[v]);
        if (!step())
            break;
    }
    const size_t width = size_t(record.indexWidth);
    const auto index = [&indices, width](size_t i) -> uint64_t
    {
        if (width == 2)
        {
            uint16_t value;
            std::memcpy(&value, &indices[2 * i], 2);
            return value;
        }
        uint32_t value;
        std::memcpy(&value, &indices[4 * i], 4);
        return value;
    };
    const size_t triangles = indices.size() / width / 3;
    for (size_t t = 0; t < triangles && !m_ioCancel.load(); ++t)
    {
        writer.Face(index(3 * t), index(3 * t + 1), index(3 * t + 2));
        if (!step())
            break;
    }
    AdvanceExport(lines % kProgressLines);
    const bool written = writer.Flush() && !writer.Failed();
    if (IsIOCancelled())
        return Ve::Status::Error(kCancelled);
    if (!written)
        return Ve::Status::Error(target.string() + ": the file could not be written whole");
    return Ve::Status::Ok();
}
