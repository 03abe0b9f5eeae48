#pragma once
#include "common/VeApi.h"
#include "qeframework/qefilesystem/file/FileHandle.h"

#include <memory>
#include <string>

namespace ProjectIO
{
// Walks the records of a metadata store whose keys begin with a prefix, in
// ascending bytewise key order (made by DBAccessor::Seek):
//
//   for (DBIterator it = db.Seek("default::roiMeta::"); it.Valid(); it.Next())
//       Use(it.GetKey(), it.GetValueAsFile());
//
// The iterator keeps its store alive; it is used by one thread at a time.
class VE_API DBIterator
{
public:
    struct Impl;

    // Never valid.
    DBIterator();
    explicit DBIterator(std::unique_ptr<Impl> impl);
    ~DBIterator();
    DBIterator(DBIterator&&) noexcept;
    DBIterator& operator=(DBIterator&&) noexcept;

    // Stands on a record whose key begins with the prefix.
    bool Valid() const;
    void Next();
    std::string GetKey() const;
    // The value's bytes.
    std::string GetValue() const;
    bool IsValueEmpty() const;
    // The value as a read-only in-memory file positioned at its start. It holds its
    // own copy of the bytes, so it stays readable after the iterator moves on.
    Qe::FileHandle GetValueAsFile() const;

private:
    std::unique_ptr<Impl> m_impl;
};
} // namespace ProjectIO
