#pragma once
#include "common/VeApi.h"

#include <filesystem>
#include <string>

class RoomManager;
class UserAuthenticator;

// Hands a presentation or a project to the data-sharing site: uploads the item's data
// file (a project as a ZIP of its container and metadata archive, built on the spot)
// and an optional thumbnail to cloud storage, each through an upload address the
// upload-URL service ("tesseryUpload" of the settings' service table) issues, and
// returns the link of the site's upload form ("tesserySite"), which carries the stored
// files' addresses, the notes and the name. The uploads go through the HTTP service and
// are private objects: the site publishes an item only when the user sends the form.
// Blocks its caller for the whole upload; the room's progress bar shows it.
class VE_API TesseryRelay
{
public:
    TesseryRelay() = default;
    TesseryRelay(const TesseryRelay&) = delete;
    TesseryRelay& operator=(const TesseryRelay&) = delete;

    // Both not owned; set once before the other operations run.
    void SetRoomManager(RoomManager* room, UserAuthenticator* authenticator);

    // The site's explore page of the signed-in user, or the site itself. The page's
    // address carries the user's token, so it is made only for a site reached over https.
    std::string TesseryAddress();

    // kind: the plural of the item's kind ("presentations"), one word of letters;
    // thumbnail: empty for none, else a file path (thumbnailIsPath) or the PNG as base64;
    // zipProject: itemPath is a project container to archive with its metadata archive.
    // Returns the form's link, or the failure text "The automatic upload for this item
    // has failed. Please select the proper file on the form" when the item's data
    // could not be stored (the thumbnail is left out of the link when its upload fails).
    std::string HandleUpload(const std::string& kind, const std::string& name,
                             const std::string& thumbnail, bool thumbnailIsPath, bool zipProject,
                             const std::string& itemPath, const std::string& notes);

private:
    // The stored file's address (without the upload address's query), or "". The room's
    // progress bar is open during the transfer and follows the bytes sent.
    std::string UploadFile(const std::string& kind, const std::filesystem::path& path);

    RoomManager* m_room = nullptr;
    UserAuthenticator* m_userAuthenticator = nullptr;
};
