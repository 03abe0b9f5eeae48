#pragma once
#include <hdf5.h>

#include <cstdint>
#include <string>
#include <vector>

// Small helpers over the HDF5 C library for the HDF5 reader: owned identifiers,
// the library's error stack turned into our messages, and tolerant reads of the
// attributes that Imaris-layout files keep as text.
namespace HDF5Detail
{
// Owns one identifier of any kind (file, group, dataset, space, type, list) and
// releases it when it goes. A negative value owns nothing.
class Id
{
public:
    Id() = default;
    explicit Id(hid_t id) : m_id(id) {}
    ~Id() { Reset(); }
    Id(const Id&) = delete;
    Id& operator=(const Id&) = delete;
    Id(Id&& other) noexcept : m_id(other.m_id) { other.m_id = -1; }
    Id& operator=(Id&& other) noexcept;

    hid_t Get() const { return m_id; }
    bool Valid() const { return m_id >= 0; }
    void Reset();

private:
    hid_t m_id = -1;
};

// The library prints its error stack to standard error by default, and keeps that
// setting per thread in its thread-safe build: every entry point of the reader
// calls this first on its thread. Failures are reported through our log instead.
void SilenceErrorPrinting();

// The descriptions on the calling thread's error stack, most specific first,
// joined with "; " (empty when the stack is empty); the stack is cleared.
std::string TakeErrorText();

// Whether a link of that name leads somewhere (false for broken links and errors).
bool LinkExists(hid_t location, const std::string& path);

// The names of the links of a group, in name order; empty when it is no group.
std::vector<std::string> ListLinks(hid_t group);

// An attribute as text: strings of fixed or variable length (a one-dimensional
// array of characters, as Imaris writes them, is joined into one string) or the
// first number of a numeric attribute. False when it is missing or unreadable.
bool ReadAttributeText(hid_t object, const char* name, std::string& text);

// An attribute as one number, whether it is stored as a number or as its text.
// False when it is missing, unreadable or not wholly a finite number.
bool ReadAttributeNumber(hid_t object, const char* name, double& value);
} // namespace HDF5Detail
