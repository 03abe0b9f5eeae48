#pragma once
#include "projectfileio/DBWriteBatch.h"

#include <leveldb/write_batch.h>

namespace ProjectIO
{
struct DBWriteBatch::Impl
{
    leveldb::WriteBatch batch;
    size_t count = 0;
};
} // namespace ProjectIO
