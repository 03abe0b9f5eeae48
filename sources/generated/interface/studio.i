// sources/studio: the saved view card, field by field, with its byte form (the card
// store's values and card files) as bytes and its JSON form as text; the card manager
// (from Core, or over a store folder of its own, which only stores and reads).
// The picture panels and the arc are in studiopanels.i.

%{
#include "logging/Print.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "studio/CardManager.h"
#include "studio/CardRecord.h"

#include <json/json.h>

#include <memory>
%}

%ignore CardRecord::FromJson;
%ignore CardRecord::PoseFromJson;
%ignore CardRecord::ScenePoseFromJson;
%ignore CardRecord::ToJson;
%ignore CardRecord::operator==;
%ignore WriteCardRecord;
%ignore ReadCardRecord;

#if defined(SWIGPYTHON)
%typemap(out) std::string CardRecord::Encode
%{ $result = PyBytes_FromStringAndSize($1.data(), Py_ssize_t($1.size())); %}
#endif

%include "studio/CardRecord.h"
%template(ProjectCards) std::map<std::string, CardRecord>;

%extend CardRecord {
    bool Equals(const CardRecord& other) const { return *$self == other; }
    // The card's byte form.
    std::string Encode() const
    {
        Qe::FileHandle file(std::make_unique<MemoryFileAppenable>(), "");
        WriteCardRecord(file, *$self);
        return std::string(file.GetPointerConst(), file.GetSize());
    }
    // Replaces this card by the one the bytes hold; false, with the reason logged and the
    // card unchanged, when they hold none.
    bool Decode(const std::string& value)
    {
        Qe::FileHandle file(std::make_unique<MemoryFileAppenable>(), "");
        file.Write(value.data(), value.size());
        file.Seek(0);
        CardRecord read;
        try
        {
            ReadCardRecord(file, read);
        }
        catch (const std::exception& e)
        {
            VE_LOG_WARNING("Not a card: %s", e.what());
            return false;
        }
        *$self = read;
        return true;
    }
}

// The application's services are C++ only: hosts take the manager from Core, or make one
// over a store folder.
%ignore CardServices;
%ignore CardManager::CardManager(CardServices*);
%ignore CardManager::CardManager(CardServices*, const std::filesystem::path&);
%template(CardRestoringPair) std::pair<bool, CardRecord>;
%include "studio/CardManager.h"

%extend CardManager {
    CardManager(const std::filesystem::path& storeFolder)
    {
        return new CardManager(nullptr, storeFolder);
    }
}
