#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/raster/RasterSerialisation.h"
#include "logging/Print.h"
#include "projectfileio/DBIterator.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "qeframework/qefilesystem/file/QeSerialisation.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ProjectIO
{
class DBWriteBatch;

// Handle on a project's key-value metadata store (a LevelDB database). Copies share
// one store and one current experiment ("default" unless changed).
//
// Keys are byte strings. Named operations form the key "%s::%s" from the current
// experiment and a name (Delete, DeletePrefix, GetNamedValue, SetNamedValue); the
// others take the key exactly as given (GetRaw, PutRaw, GetValue, SetValue, Seek,
// GetDirectoryValues). A formed key longer than 1023 bytes is refused with an error.
//
// Values of GetValue/SetValue are the binary serialisation of the framework
// (QeSerialisation): a string is an int32 length and its bytes, a list an int32
// count and its elements, glm vectors and matrices their floats, a Raster its type,
// size and voxel bytes.
//
//   DBAccessor db = project.GetDBAccessor();
//   db.SetNamedValue<std::string>("mvdName", "cells");            // default::mvdName
//   std::string name = db.GetValue<std::string>("default::mvdName", "");
//
// Reads, writes and iteration may run on several threads at once. Changing the
// current experiment is not synchronised with key formation on other threads.
// Without an open store reads give false or the default and writes change nothing.
class VE_API DBAccessor
{
public:
    struct State;

    // No store; experiment "default".
    DBAccessor();

    // Opens (or, with createIfMissing, creates) the store in `folder`. A handle
    // whose IsOpen is false when that fails; `error` then receives the reason.
    static DBAccessor Open(const std::filesystem::path& folder, bool createIfMissing,
                           std::string* error = nullptr);

    // The store's database is present.
    bool IsOpen() const;
    // Closes the store for every copy; open iterators keep it until they go.
    void Close();
    // Folder of the open store (empty without one).
    std::filesystem::path GetFolder() const;

    // The current experiment, the first part of every formed key.
    std::string& GetExperiment();
    const std::string& GetExperiment() const;

    // The experiment recorded under the raw key "currentExp", "default" when absent.
    std::string ReadCurrentExperiment() const;
    // The experiments ("directories"): the values under keys beginning "::dirs::",
    // in key order.
    std::vector<std::string> GetDirectories() const;
    // The key "::dirs::" + name exists.
    bool HasDirectory(const std::string& name) const;

    // experiment + "::" + name into `key`; false (and an error logged) when that
    // would pass 1023 bytes.
    bool FormKey(const std::string& name, std::string& key) const;

    // Raw bytes under a complete key. GetRaw leaves `value` unchanged when absent.
    bool GetRaw(const std::string& fullKey, std::string& value) const;
    bool PutRaw(const std::string& fullKey, const std::string& value);
    bool Exists(const std::string& fullKey) const;

    // Deletes experiment::name; true when the store reports success.
    bool Delete(const std::string& name);
    // Deletes a complete key.
    bool DeleteRaw(const std::string& fullKey);
    // Deletes, in one write batch, every key beginning with experiment::prefix.
    bool DeletePrefix(const std::string& prefix);

    // An iterator at the first key not less than the prefix, valid while keys keep it.
    DBIterator Seek(const std::string& fullPrefix) const;

    // Typed values under complete keys; the default when absent or unreadable.
    template <typename T> T GetValue(const std::string& fullKey, const T& defaultValue) const;
    template <typename T> bool SetValue(const std::string& fullKey, const T& value);

    // Typed values under experiment::name.
    template <typename T> T GetNamedValue(const std::string& name, const T& defaultValue) const;
    template <typename T> bool SetNamedValue(const std::string& name, const T& value);

    // Every (full key, value) whose key begins with the complete prefix, in key order;
    // empty and unreadable values are skipped. The second form empties `out` first.
    template <typename T>
    std::vector<std::pair<std::string, T>> GetDirectoryValues(const std::string& prefix) const;
    template <typename T>
    void GetDirectoryValues(const std::string& prefix,
                            std::vector<std::pair<std::string, T>>& out) const;

    // Grows with every successful write or delete through any copy.
    uint64_t GetChangeCount() const;

    // Every record of a consistent snapshot, in key order; stops when `visit` says
    // false. False without a store or when the walk fails.
    bool ForEach(const std::function<bool(const std::string&, const std::string&)>& visit) const;
    // Writes all pairs in one batch.
    bool PutAll(const std::vector<std::pair<std::string, std::string>>& records);
    // In one batch: deletes every key beginning with experiment::prefix and the complete
    // keys of `deletions`, then writes `records`; a failure changes nothing.
    bool ReplacePrefix(const std::string& prefix,
                       const std::vector<std::pair<std::string, std::string>>& records,
                       const std::vector<std::string>& deletions = {});
    // The same with `count` records made one at a time by `record` (index, key, value) into
    // strings it reuses, so that a million records cost no million allocations. With
    // `concurrent`, `record` may be called for different indices on several threads at
    // once (a large write then makes its records on workers); the write is the same, and
    // refused when a call throws.
    bool ReplacePrefix(const std::string& prefix, size_t count,
                       const std::function<void(size_t, std::string&, std::string&)>& record,
                       const std::vector<std::string>& deletions = {}, bool concurrent = false);
    // In one write: deletes every key beginning with experiment::prefix of each prefix,
    // then applies the batch in its order; a failure changes nothing.
    bool Write(DBWriteBatch& batch, const std::vector<std::string>& deletedPrefixes = {});

    // Serialises a value into bytes and back; false when the bytes do not hold one.
    template <typename T> static std::string Encode(const T& value);
    template <typename T> static bool Decode(const std::string& bytes, T& value);

private:
    explicit DBAccessor(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
};

template <typename T> std::string DBAccessor::Encode(const T& value)
{
    Qe::FileHandle file(std::make_unique<MemoryFileAppenable>(), {});
    QeSerialisation::Write(file, value);
    return std::string(file.GetPointerConst(), file.GetSize());
}

template <typename T> bool DBAccessor::Decode(const std::string& bytes, T& value)
{
    try
    {
        Qe::FileHandle file(
            std::make_unique<MemoryFileNoCopy>(const_cast<char*>(bytes.data()), bytes.size()), {});
        T read{};
        QeSerialisation::Read(file, read);
        value = std::move(read);
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

template <typename T>
T DBAccessor::GetValue(const std::string& fullKey, const T& defaultValue) const
{
    std::string bytes;
    if (!GetRaw(fullKey, bytes))
    {
        return defaultValue;
    }
    T value{};
    if (!Decode(bytes, value))
    {
        VE_LOG_WARNING("The value stored under %s could not be read.", fullKey.c_str());
        return defaultValue;
    }
    return value;
}

template <typename T> bool DBAccessor::SetValue(const std::string& fullKey, const T& value)
{
    return PutRaw(fullKey, Encode(value));
}

template <typename T>
T DBAccessor::GetNamedValue(const std::string& name, const T& defaultValue) const
{
    std::string key;
    return FormKey(name, key) ? GetValue<T>(key, defaultValue) : defaultValue;
}

template <typename T> bool DBAccessor::SetNamedValue(const std::string& name, const T& value)
{
    std::string key;
    return FormKey(name, key) && SetValue<T>(key, value);
}

template <typename T>
void DBAccessor::GetDirectoryValues(const std::string& prefix,
                                    std::vector<std::pair<std::string, T>>& out) const
{
    out.clear();
    for (DBIterator it = Seek(prefix); it.Valid(); it.Next())
    {
        if (it.IsValueEmpty())
        {
            continue;
        }
        T value{};
        if (Decode(it.GetValue(), value))
        {
            out.emplace_back(it.GetKey(), std::move(value));
        }
    }
}

template <typename T>
std::vector<std::pair<std::string, T>>
DBAccessor::GetDirectoryValues(const std::string& prefix) const
{
    std::vector<std::pair<std::string, T>> out;
    GetDirectoryValues(prefix, out);
    return out;
}
} // namespace ProjectIO
