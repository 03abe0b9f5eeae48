#pragma once
#include "common/VeApi.h"

#include <cstddef>
#include <memory>
#include <string_view>

namespace ProjectIO
{
// Writes and deletions of complete keys gathered for DBAccessor::Write, which applies
// them in one write of the store: all of them, or none. The keys and values go into one
// growing buffer, so that a batch of a million records costs no allocation per record.
//
//   DBWriteBatch batch;
//   batch.Put("default::swcVertices::1", record);
//   db.Write(batch, {"swcVertices::"});   // the old records go, the new one comes
class VE_API DBWriteBatch
{
public:
    DBWriteBatch();
    ~DBWriteBatch();
    DBWriteBatch(DBWriteBatch&&) noexcept;
    DBWriteBatch& operator=(DBWriteBatch&&) noexcept;
    DBWriteBatch(const DBWriteBatch&) = delete;
    DBWriteBatch& operator=(const DBWriteBatch&) = delete;

    void Put(std::string_view fullKey, std::string_view value);
    void Delete(std::string_view fullKey);
    // Operations gathered so far.
    size_t Count() const;

private:
    friend class DBAccessor;
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
} // namespace ProjectIO
