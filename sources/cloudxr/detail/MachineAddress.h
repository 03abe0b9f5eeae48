#pragma once
#include <string>

namespace Dashboard
{
// The hardware address of the first network adapter, in the order of the adapters'
// names, that is not the loopback one and has a non-zero address, as six upper-case
// two-digit bytes joined by colons; empty when there is none.
std::string ReadMacAddress();
} // namespace Dashboard
