#pragma once

class MultiplayerClient;
class NarrationPlayer;

// What a render asks of the current project when one of its channels is switched: the
// statistics passes of the tablet's pages again. Every project implements it (a project
// without a volume has none to run); the members keep the project's names.
class RenderSchemesProject
{
public:
    virtual bool GetIsAttached() const = 0;
    virtual void CreateHistogram() = 0;
    virtual void CalculateColoc() = 0;

protected:
    ~RenderSchemesProject() = default;
};

// What a render calls of the application (Core implements it): the session the render's
// settings are shared with and the current project.
class RenderSchemesServices
{
public:
    virtual NarrationPlayer* GetNarrationPlayer() const = 0;
    virtual MultiplayerClient* GetMultiplayerClient() const = 0;
    virtual RenderSchemesProject* GetCurrentProject() const = 0;

protected:
    ~RenderSchemesServices() = default;
};
