#pragma once

// Stand-in: imports the old local database once, at construction. Imports nothing.
class LegacyDatabaseImporter
{
public:
    LegacyDatabaseImporter() = default;
};
