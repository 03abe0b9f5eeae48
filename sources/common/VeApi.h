#pragma once

// Marks what leaves libVeltrin.so: the classes and functions hosts (C#, Python,
// LabVIEW) and tests reach. Everything else is built with hidden visibility.
#define VE_API __attribute__((visibility("default")))
