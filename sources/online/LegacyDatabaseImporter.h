#pragma once
#include "common/VeApi.h"

#include <string>

// The one-time import of the older application's local database: the cards of
// "localdb.sqlite" in the local application data, with their pictures from the folder
// "media" beside it, become cards of the user's card store, with render settings rebuilt
// from each card's volume attachment and sliders. The database and the folder are removed
// only once every card is stored; a card whose picture is missing is imported without
// one. Construction runs the whole import; nothing happens when there is no database.
class VE_API LegacyDatabaseImporter
{
public:
    LegacyDatabaseImporter();

    // False when the database was there but not every card could be stored (it then stays
    // for the next start); the reason.
    bool Succeeded() const { return m_succeeded; }
    const std::string& GetReason() const { return m_reason; }
    int GetImportedCount() const { return m_imported; }

private:
    bool m_succeeded = true;
    std::string m_reason;
    int m_imported = 0;
};
