#pragma once

class RoomManager;

// What the mask export calls of the application (Core implements it): the room whose
// progress bar shows a running export or copy.
class MaskExportServices
{
public:
    virtual RoomManager* GetRoom() const = 0;

protected:
    ~MaskExportServices() = default;
};
