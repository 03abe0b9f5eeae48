#pragma once
#include <cstddef>
#include <functional>

// A memory budget as the reservations see it. Instances are always owned by a
// shared pointer made with their concrete type, which destroys them; the
// destructor is protected so that nothing deletes one through this interface.
class IMemoryReserverImpl
{
public:
    using Callback = std::function<void()>;

    // Forgets the bytes in use and installs the two callbacks: the notification
    // runs at the start of every Reserve, free-block evicts one cached block.
    virtual void Reset(Callback notification, Callback freeBlock) = 0;
    // Takes bytes from the budget; may block until they fit.
    virtual void Reserve(size_t bytes) = 0;
    virtual void SetLimit(size_t bytes) = 0;
    // Gives bytes back.
    virtual void Release(size_t bytes) = 0;
    virtual size_t GetLimit() = 0;
    virtual size_t GetUsed() = 0;

protected:
    ~IMemoryReserverImpl() = default;
};
