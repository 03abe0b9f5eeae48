#include "geometryrenderer/UserGeometrySync.h"

#include "geometryrenderer/GeometryRenderer.h"
#include "geometryrenderer/UserGeometrySession.h"
#include "geometryrenderer/UserGeometryText.h"
#include "logging/Print.h"

#include <functional>

UserGeometrySync::UserGeometrySync(GeometryRenderer* applicationRenderer,
                                   UserGeometrySession* session)
    : m_renderer(applicationRenderer), m_session(session)
{
}

void UserGeometrySync::EncodePendingVertices()
{
    if (m_renderer)
        UserGeometryText::EncodeVertices(*m_renderer, m_renderer->GetVertexMark(), m_outgoing);
}

void UserGeometrySync::Sync(char kind)
{
    if (!m_renderer)
        return;
    EncodePendingVertices();
    m_outgoing.push_back(kind);
    m_outgoing.push_back(':');
}

void UserGeometrySync::Flush()
{
    if (m_session && m_session->IsActiveState())
        m_session->UpdateUserGeometry(m_outgoing);
    m_outgoing.clear();
}

bool UserGeometrySync::ParseUserGeometry(std::string_view text)
{
    if (!m_renderer)
        return false;
    const UserGeometryText::DecodeResult result = UserGeometryText::Decode(
        reinterpret_cast<const uint8_t*>(text.data()), text.size(), *m_renderer, kMaxTextBytes);
    if (result.tooLong)
        VE_LOG_WARNING("A user geometry string of %zu bytes is longer than %zu and not drawn",
                       text.size(), kMaxTextBytes);
    if (result.damagedGroups > 0)
        VE_LOG_ERROR("Bad vertex while parsing user geometry string.");
    return !result.tooLong && result.damagedGroups == 0 && result.droppedVertices == 0;
}

void UserGeometrySync::ApplyPeerGeometry()
{
    if (!m_session || !m_renderer)
        return;
    const int client = m_session->GetClientState();
    const int narration = m_session->GetNarrationState();
    const bool narrating = narration == 2 || narration == 3;
    if (client != 2 && client != 4 && !narrating)
        return;
    const int own = m_session->GetUserId();
    const uint32_t slots = m_session->GetClientSlots();
    for (int i = 0; i < 32; ++i)
    {
        if (!((narrating && i == 0) || (i != own && (slots >> i & 1u) != 0)))
            continue;
        const std::string text = m_session->GetUserGeometry(i);
        const size_t hash = std::hash<std::string>()(text);
        const UserGeometryText::DecodeResult result = UserGeometryText::Decode(
            reinterpret_cast<const uint8_t*>(text.data()), text.size(), *m_renderer, kMaxTextBytes);
        const bool damaged = result.tooLong || result.damagedGroups > 0;
        if (!damaged || m_reportedText[size_t(i)] == hash)
            continue;
        m_reportedText[size_t(i)] = hash;
        if (result.tooLong)
            VE_LOG_WARNING("The user geometry of slot %d (%zu bytes) is longer than %zu and "
                           "not drawn",
                           i, text.size(), kMaxTextBytes);
        else
            VE_LOG_ERROR("Bad vertex while parsing user geometry string.");
    }
}
