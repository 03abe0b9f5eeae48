#pragma once
#include <exception>
#include <optional>
#include <string>
#include <utility>

// The engine's one way for an operation inside a module to fail with a reason.
// Public faces turn it into the behaviour hosts expect (log and return empty, an
// assertion, an exception with its text); internals pass it up unchanged.
namespace Ve
{

class [[nodiscard]] Status
{
public:
    Status() = default;
    static Status Ok() { return Status(); }
    // `code` keeps the system's error number (errno) for callers that report or test it.
    static Status Error(std::string reason, int code = 0)
    {
        return Status(std::move(reason), true, code);
    }

    bool IsOk() const { return !m_failed; }
    explicit operator bool() const { return !m_failed; }
    const std::string& Reason() const { return m_reason; }
    // The system's error number of the failure; 0 when it has none.
    int Code() const { return m_code; }

private:
    Status(std::string reason, bool failed, int code)
        : m_reason(std::move(reason)), m_failed(failed), m_code(code)
    {
    }
    std::string m_reason;
    bool m_failed = false;
    int m_code = 0;
};

// A value, or the reason there is none.
template <class T> class [[nodiscard]] Result
{
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(Status failure) : m_status(std::move(failure))
    {
        if (m_status.IsOk())
            m_status = Status::Error("no value");
    }
    static Result Error(std::string reason) { return Result(Status::Error(std::move(reason))); }

    bool IsOk() const { return m_value.has_value(); }
    explicit operator bool() const { return m_value.has_value(); }
    const Status& GetStatus() const { return m_status; }
    const std::string& Reason() const { return m_status.Reason(); }

    T& Value() & { return *m_value; }
    const T& Value() const& { return *m_value; }
    T&& Value() && { return std::move(*m_value); }
    T* operator->() { return &*m_value; }
    const T* operator->() const { return &*m_value; }
    T& operator*() & { return *m_value; }
    const T& operator*() const& { return *m_value; }
    T ValueOr(T fallback) const& { return m_value ? *m_value : std::move(fallback); }

private:
    std::optional<T> m_value;
    Status m_status;
};

// What `work` returns, or the text of the exception it throws. The boundary of a walk
// through nested data that stops, wherever it is, at the first fault by throwing.
template <class Work> auto Catching(Work&& work) -> Result<decltype(work())>
{
    try
    {
        return work();
    }
    catch (const std::exception& e)
    {
        return Status::Error(e.what());
    }
}

} // namespace Ve
