#include "projectfileio/DBWriteBatch.h"

#include "projectfileio/detail/DBWriteBatchImpl.h"

namespace ProjectIO
{
DBWriteBatch::DBWriteBatch() : m_impl(std::make_unique<Impl>()) {}
DBWriteBatch::~DBWriteBatch() = default;
DBWriteBatch::DBWriteBatch(DBWriteBatch&&) noexcept = default;
DBWriteBatch& DBWriteBatch::operator=(DBWriteBatch&&) noexcept = default;

void DBWriteBatch::Put(std::string_view fullKey, std::string_view value)
{
    m_impl->batch.Put(leveldb::Slice(fullKey.data(), fullKey.size()),
                      leveldb::Slice(value.data(), value.size()));
    ++m_impl->count;
}

void DBWriteBatch::Delete(std::string_view fullKey)
{
    m_impl->batch.Delete(leveldb::Slice(fullKey.data(), fullKey.size()));
    ++m_impl->count;
}

size_t DBWriteBatch::Count() const
{
    return m_impl->count;
}
} // namespace ProjectIO
