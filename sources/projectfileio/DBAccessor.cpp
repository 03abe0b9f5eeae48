#include "projectfileio/DBAccessor.h"

#include "platform/LargeMemory.h"
#include "projectfileio/detail/DBWriteBatchImpl.h"
#include "taskmanager/TaskManager.h"

#include <algorithm>
#include <atomic>
#include <leveldb/db.h>
#include <leveldb/write_batch.h>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <vector>

namespace ProjectIO
{
namespace
{
// Longest key the named operations form, as the fixed buffer of the key format allows.
constexpr size_t kMaxFormedKey = 1023;
const char* const kDirectoriesPrefix = "::dirs::";

// Adds the deletion of every key beginning with the complete prefix but those of
// `rewritten` (in byte order), which the same write puts again anyway; false when the walk
// over the keys fails.
bool DeleteKeysWithPrefix(leveldb::DB& db, const std::string& fullPrefix,
                          leveldb::WriteBatch& batch,
                          const std::vector<std::string_view>& rewritten = {})
{
    auto next = std::lower_bound(rewritten.begin(), rewritten.end(), std::string_view(fullPrefix));
    std::unique_ptr<leveldb::Iterator> it(db.NewIterator(leveldb::ReadOptions()));
    for (it->Seek(fullPrefix); it->Valid() && it->key().starts_with(fullPrefix); it->Next())
    {
        const std::string_view key(it->key().data(), it->key().size());
        while (next != rewritten.end() && *next < key)
        {
            ++next;
        }
        if (next == rewritten.end() || *next != key)
        {
            batch.Delete(it->key());
        }
    }
    return it->status().ok();
}

// The keys a batch puts, in byte order (views into the batch).
class PutKeys : public leveldb::WriteBatch::Handler
{
public:
    std::vector<std::string_view> keys;
    // Only keys that start with it are kept.
    std::string_view prefix;

    void Put(const leveldb::Slice& key, const leveldb::Slice&) override
    {
        const std::string_view view(key.data(), key.size());
        if (view.starts_with(prefix))
            keys.push_back(view);
    }
    void Delete(const leveldb::Slice&) override {}
};

// The bytes a batch of `count` records takes, judged by a few of them spread over the
// range (room for the largest of them each, or a tenth above their mean when that is less),
// and the deletions. Too little room costs a growth of the batch, too much the pages of
// the excess.
size_t EstimatedBatchBytes(size_t count,
                           const std::function<void(size_t, std::string&, std::string&)>& record,
                           const std::vector<std::string>& deletions)
{
    // A record in a batch: its kind, the lengths of key and value (varints of at most five
    // bytes; most records here are short), the key and the value.
    constexpr size_t kSamples = 32;
    constexpr size_t kHeader = 12;
    size_t bytes = kHeader;
    for (const std::string& deleted : deletions)
    {
        bytes += 1 + 5 + deleted.size();
    }
    if (count == 0)
    {
        return bytes;
    }
    std::string key;
    std::string value;
    size_t sampled = 0;
    size_t largest = 0;
    const size_t samples = std::min(count, kSamples);
    for (size_t s = 0; s < samples; ++s)
    {
        record(samples == 1 ? 0 : (count - 1) * s / (samples - 1), key, value);
        const size_t size = 1 + (key.size() < 128 ? 1 : 5) + key.size() +
                            (value.size() < 128 ? 1 : 5) + value.size();
        sampled += size;
        largest = std::max(largest, size);
    }
    const size_t perRecord = std::min(largest, (sampled * 11 / 10 + samples - 1) / samples);
    return bytes + perRecord * count;
}

// Gives the batch room for `bytes` without growing it: a batch keeps its room when it is
// cleared, so one record of that size (zeros of a mapping that holds no memory until
// written) is put and cleared again.
void ReserveBatch(leveldb::WriteBatch& batch, size_t bytes)
{
    constexpr size_t kRecordBytes = 1 + 1 + 5; // kind, empty key, value length
    if (bytes <= 1 << 20)
    {
        return;
    }
    void* zeros = Platform::AllocateLarge(bytes);
    if (zeros == nullptr)
    {
        return;
    }
    batch.Put(leveldb::Slice(),
              leveldb::Slice(static_cast<const char*>(zeros), bytes - kRecordBytes));
    batch.Clear();
    Platform::FreeLarge(zeros, bytes);
}

bool HasKeyWithPrefix(leveldb::DB& db, const std::string& fullPrefix)
{
    std::unique_ptr<leveldb::Iterator> it(db.NewIterator(leveldb::ReadOptions()));
    it->Seek(fullPrefix);
    return it->Valid() && it->key().starts_with(fullPrefix);
}
} // namespace

struct DBAccessor::State
{
    mutable std::shared_mutex mutex; // guards db and folder
    std::shared_ptr<leveldb::DB> db;
    std::filesystem::path folder;
    std::string experiment = "default";
    std::atomic<uint64_t> changes{0};

    std::shared_ptr<leveldb::DB> Db() const
    {
        std::shared_lock lock(mutex);
        return db;
    }
};

struct DBIterator::Impl
{
    std::shared_ptr<leveldb::DB> db; // outlives the iterator: declared first, destroyed last
    const leveldb::Snapshot* snapshot = nullptr;
    std::unique_ptr<leveldb::Iterator> iterator;
    std::string prefix;

    ~Impl()
    {
        iterator.reset();
        if (snapshot != nullptr)
        {
            db->ReleaseSnapshot(snapshot);
        }
    }
};

DBIterator::DBIterator() = default;
DBIterator::DBIterator(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
DBIterator::~DBIterator() = default;
DBIterator::DBIterator(DBIterator&&) noexcept = default;
DBIterator& DBIterator::operator=(DBIterator&&) noexcept = default;

bool DBIterator::Valid() const
{
    return m_impl && m_impl->iterator->Valid() &&
           m_impl->iterator->key().starts_with(m_impl->prefix);
}

void DBIterator::Next()
{
    if (m_impl && m_impl->iterator->Valid())
    {
        m_impl->iterator->Next();
    }
}

std::string DBIterator::GetKey() const
{
    return Valid() ? m_impl->iterator->key().ToString() : std::string();
}

std::string DBIterator::GetValue() const
{
    return Valid() ? m_impl->iterator->value().ToString() : std::string();
}

bool DBIterator::IsValueEmpty() const
{
    return !Valid() || m_impl->iterator->value().empty();
}

Qe::FileHandle DBIterator::GetValueAsFile() const
{
    if (!Valid())
    {
        return {};
    }
    const leveldb::Slice value = m_impl->iterator->value();
    return Qe::FileHandle(std::make_unique<Qe::MemoryFile>(value.data(), value.size()), {});
}

DBAccessor::DBAccessor() : m_state(std::make_shared<State>()) {}

DBAccessor::DBAccessor(std::shared_ptr<State> state) : m_state(std::move(state)) {}

DBAccessor DBAccessor::Open(const std::filesystem::path& folder, bool createIfMissing,
                            std::string* error)
{
    auto state = std::make_shared<State>();
    leveldb::Options options;
    options.create_if_missing = createIfMissing;
    leveldb::DB* db = nullptr;
    const leveldb::Status status = leveldb::DB::Open(options, folder.string(), &db);
    if (!status.ok())
    {
        if (error != nullptr)
        {
            *error = status.ToString();
        }
        return DBAccessor(state);
    }
    state->db.reset(db);
    state->folder = folder;
    return DBAccessor(state);
}

bool DBAccessor::IsOpen() const
{
    return m_state->Db() != nullptr;
}

void DBAccessor::Close()
{
    std::unique_lock lock(m_state->mutex);
    m_state->db.reset();
    m_state->folder.clear();
}

std::filesystem::path DBAccessor::GetFolder() const
{
    std::shared_lock lock(m_state->mutex);
    return m_state->folder;
}

std::string& DBAccessor::GetExperiment()
{
    return m_state->experiment;
}

const std::string& DBAccessor::GetExperiment() const
{
    return m_state->experiment;
}

bool DBAccessor::FormKey(const std::string& name, std::string& key) const
{
    const std::string& experiment = m_state->experiment;
    if (experiment.size() + 2 + name.size() > kMaxFormedKey)
    {
        VE_LOG_ERROR("Metadata key of %zu bytes is too long: %.64s...",
                     experiment.size() + 2 + name.size(), name.c_str());
        return false;
    }
    key.clear();
    key.reserve(experiment.size() + 2 + name.size());
    key.append(experiment).append("::").append(name);
    return true;
}

bool DBAccessor::GetRaw(const std::string& fullKey, std::string& value) const
{
    const std::shared_ptr<leveldb::DB> db = m_state->Db();
    if (!db)
    {
        return false;
    }
    std::string read;
    if (!db->Get(leveldb::ReadOptions(), fullKey, &read).ok())
    {
        return false;
    }
    value = std::move(read);
    return true;
}

bool DBAccessor::Exists(const std::string& fullKey) const
{
    std::string ignored;
    return GetRaw(fullKey, ignored);
}

bool DBAccessor::PutRaw(const std::string& fullKey, const std::string& value)
{
    const std::shared_ptr<leveldb::DB> db = m_state->Db();
    if (!db || !db->Put(leveldb::WriteOptions(), fullKey, value).ok())
    {
        return false;
    }
    m_state->changes.fetch_add(1);
    return true;
}

bool DBAccessor::Delete(const std::string& name)
{
    std::string key;
    const std::shared_ptr<leveldb::DB> db = m_state->Db();
    if (!db || !FormKey(name, key) || !db->Delete(leveldb::WriteOptions(), key).ok())
    {
        return false;
    }
    m_state->changes.fetch_add(1);
    return true;
}

bool DBAccessor::DeleteRaw(const std::string& fullKey)
{
    const std::shared_ptr<leveldb::DB> db = m_state->Db();
    if (!db || !db->Delete(leveldb::WriteOptions(), fullKey).ok())
    {
        return false;
    }
    m_state->changes.fetch_add(1);
    return true;
}

bool DBAccessor::DeletePrefix(const std::string& prefix)
{
    return ReplacePrefix(prefix, {});
}

DBIterator DBAccessor::Seek(const std::string& fullPrefix) const
{
    std::shared_ptr<leveldb::DB> db = m_state->Db();
    if (!db)
    {
        return DBIterator();
    }
    auto impl = std::make_unique<DBIterator::Impl>();
    impl->db = std::move(db);
    impl->prefix = fullPrefix;
    impl->iterator.reset(impl->db->NewIterator(leveldb::ReadOptions()));
    impl->iterator->Seek(fullPrefix);
    return DBIterator(std::move(impl));
}

std::string DBAccessor::ReadCurrentExperiment() const
{
    return GetValue<std::string>("currentExp", "default");
}

std::vector<std::string> DBAccessor::GetDirectories() const
{
    std::vector<std::string> names;
    for (const auto& [key, name] : GetDirectoryValues<std::string>(kDirectoriesPrefix))
    {
        names.push_back(name);
    }
    return names;
}

bool DBAccessor::HasDirectory(const std::string& name) const
{
    return Exists(kDirectoriesPrefix + name);
}

uint64_t DBAccessor::GetChangeCount() const
{
    return m_state->changes.load();
}

bool DBAccessor::ForEach(
    const std::function<bool(const std::string&, const std::string&)>& visit) const
{
    std::shared_ptr<leveldb::DB> db = m_state->Db();
    if (!db)
    {
        return false;
    }
    DBIterator::Impl walk;
    walk.db = db;
    walk.snapshot = db->GetSnapshot();
    leveldb::ReadOptions options;
    options.snapshot = walk.snapshot;
    options.fill_cache = false;
    walk.iterator.reset(db->NewIterator(options));
    for (walk.iterator->SeekToFirst(); walk.iterator->Valid(); walk.iterator->Next())
    {
        if (!visit(walk.iterator->key().ToString(), walk.iterator->value().ToString()))
        {
            return true;
        }
    }
    return walk.iterator->status().ok();
}

bool DBAccessor::ReplacePrefix(const std::string& prefix,
                               const std::vector<std::pair<std::string, std::string>>& records,
                               const std::vector<std::string>& deletions)
{
    return ReplacePrefix(
        prefix, records.size(),
        [&records](size_t i, std::string& key, std::string& value)
        {
            key = records[i].first;
            value = records[i].second;
        },
        deletions);
}

bool DBAccessor::ReplacePrefix(
    const std::string& prefix, size_t count,
    const std::function<void(size_t, std::string&, std::string&)>& record,
    const std::vector<std::string>& deletions, bool concurrent)
{
    std::string fullPrefix;
    const std::shared_ptr<leveldb::DB> db = m_state->Db();
    if (!db || !FormKey(prefix, fullPrefix))
    {
        return false;
    }
    // The deletions first, then the records, straight into the one batch (a copy of a
    // million records costs as much as making them). The former keys under the prefix
    // come last: none of them is a key the batch writes, so their place changes nothing.
    leveldb::WriteBatch batch;
    const auto make = [&record](size_t first, size_t end, leveldb::WriteBatch& into)
    {
        std::string key;
        std::string value;
        for (size_t i = first; i < end; ++i)
        {
            record(i, key, value);
            into.Put(key, value);
        }
    };
    // Pieces of records made on workers in their order, each appended to the batch as soon
    // as it is done while later ones are still being made: the batch is the same.
    constexpr size_t kRecordsPerPiece = 16384;
    const size_t workerCount = size_t(std::max(TaskManager::GetDefaultWorkerCount(), 2));
    const size_t pieces =
        concurrent ? std::clamp<size_t>(count / kRecordsPerPiece, 1, 8 * workerCount) : 1;
    if (pieces > 1)
    {
        // A record that throws would leave its piece short: the write is then refused, as
        // the exception would refuse it on one thread. The batch's room is judged before the
        // workers start, so that no record is made twice at once.
        size_t reserved = 0;
        try
        {
            reserved = EstimatedBatchBytes(count, record, deletions);
        }
        catch (...)
        {
            return false;
        }
        std::vector<std::unique_ptr<leveldb::WriteBatch>> made(pieces);
        const std::unique_ptr<std::atomic<bool>[]> done(new std::atomic<bool>[pieces]);
        std::atomic<bool> failed{false};
        TaskManager workers(int(std::min(pieces, workerCount)));
        for (size_t p = 0; p < pieces; ++p)
        {
            done[p] = false;
            workers.AddTask(TaskManager::Task(
                [&, p]
                {
                    try
                    {
                        auto into = std::make_unique<leveldb::WriteBatch>();
                        make(count * p / pieces, count * (p + 1) / pieces, *into);
                        made[p] = std::move(into);
                    }
                    catch (...)
                    {
                        failed = true;
                    }
                    done[p].store(true, std::memory_order_release);
                    done[p].notify_one();
                }));
        }
        // While the workers make the records, this thread gives the batch its room (its pages
        // are faulted in here, not one growth at a time below), then appends each piece
        // once it is done and lets it go.
        try
        {
            ReserveBatch(batch, reserved);
            for (const std::string& deleted : deletions)
            {
                batch.Delete(deleted);
            }
        }
        catch (...)
        {
            failed = true;
        }
        for (size_t p = 0; p < pieces; ++p)
        {
            done[p].wait(false, std::memory_order_acquire);
            try
            {
                if (made[p] && !failed)
                {
                    batch.Append(*made[p]);
                }
            }
            catch (...)
            {
                failed = true;
            }
            made[p].reset();
        }
        workers.WaitForAll();
        if (failed)
        {
            return false;
        }
    }
    else
    {
        for (const std::string& deleted : deletions)
        {
            batch.Delete(deleted);
        }
        make(0, count, batch);
    }
    // A former key written again is not deleted first: replacing many records by much the
    // same ones would otherwise double the store's work.
    if (HasKeyWithPrefix(*db, fullPrefix))
    {
        PutKeys rewritten;
        rewritten.prefix = fullPrefix;
        if (!batch.Iterate(&rewritten).ok())
        {
            return false;
        }
        // Records made in the reverse order of their keys (the order the store takes
        // fastest) need only be turned round.
        if (std::is_sorted(rewritten.keys.rbegin(), rewritten.keys.rend()))
        {
            std::reverse(rewritten.keys.begin(), rewritten.keys.end());
        }
        else if (!std::is_sorted(rewritten.keys.begin(), rewritten.keys.end()))
        {
            std::sort(rewritten.keys.begin(), rewritten.keys.end());
        }
        // The deletions go into a batch of their own: adding to the one the keys point
        // into could move them.
        leveldb::WriteBatch former;
        if (!DeleteKeysWithPrefix(*db, fullPrefix, former, rewritten.keys))
        {
            return false;
        }
        batch.Append(former);
    }
    if (!db->Write(leveldb::WriteOptions(), &batch).ok())
    {
        return false;
    }
    m_state->changes.fetch_add(1);
    return true;
}

bool DBAccessor::Write(DBWriteBatch& batch, const std::vector<std::string>& deletedPrefixes)
{
    const std::shared_ptr<leveldb::DB> db = m_state->Db();
    if (!db)
    {
        return false;
    }
    // A former key the batch writes again is not deleted first: replacing a million
    // records by much the same ones would otherwise double the store's work.
    PutKeys rewritten;
    if (!deletedPrefixes.empty())
    {
        if (!batch.m_impl->batch.Iterate(&rewritten).ok())
        {
            return false;
        }
        if (!std::is_sorted(rewritten.keys.begin(), rewritten.keys.end()))
        {
            std::sort(rewritten.keys.begin(), rewritten.keys.end());
        }
    }
    leveldb::WriteBatch deletions;
    for (const std::string& prefix : deletedPrefixes)
    {
        std::string fullPrefix;
        if (!FormKey(prefix, fullPrefix) ||
            !DeleteKeysWithPrefix(*db, fullPrefix, deletions, rewritten.keys))
        {
            return false;
        }
    }
    bool written = false;
    if (deletedPrefixes.empty())
    {
        written = db->Write(leveldb::WriteOptions(), &batch.m_impl->batch).ok();
    }
    else
    {
        deletions.Append(batch.m_impl->batch);
        written = db->Write(leveldb::WriteOptions(), &deletions).ok();
    }
    if (!written)
    {
        return false;
    }
    m_state->changes.fetch_add(1);
    return true;
}

bool DBAccessor::PutAll(const std::vector<std::pair<std::string, std::string>>& records)
{
    const std::shared_ptr<leveldb::DB> db = m_state->Db();
    if (!db)
    {
        return false;
    }
    leveldb::WriteBatch batch;
    for (const auto& [key, value] : records)
    {
        batch.Put(key, value);
    }
    if (!db->Write(leveldb::WriteOptions(), &batch).ok())
    {
        return false;
    }
    m_state->changes.fetch_add(1);
    return true;
}
} // namespace ProjectIO
