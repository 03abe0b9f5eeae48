#pragma once

// Marks what leaves libVeltrin.so: the classes and functions hosts (C#, Python,
// LabVIEW) and tests reach. Everything else is built with hidden visibility.
#define VE_API __attribute__((visibility("default")))

// Keeps a member of a marked class inside libVeltrin.so: members whose signatures carry
// the types of JsonCpp, pugixml or tinygltf, which hosts cannot pass and which would tie
// the face to those libraries' headers (scripts/check-exports.py holds the rule). The
// modules and their tests, which link the modules' archives, call them as before; hosts
// get the content as text where they need it.
#define VE_INTERNAL __attribute__((visibility("hidden")))
