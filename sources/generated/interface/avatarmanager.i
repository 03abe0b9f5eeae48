// sources/avatarmanager: the participants' avatars (Core::GetAvatarManager). Hosts choose
// and forget the own avatar (DownloadAvatar, DeleteAvatar), ask whether a slot's model is
// loaded, and drive the menu mirror's mouth; Core makes the manager and the frame updates it.

%{
#include "avatarmanager/AvatarManager.h"
%}

%ignore AvatarManager::AvatarManager;
%ignore AvatarManager::WaitForTasks;
// Its render pass base stays inside the engine.
%warnfilter(402) AvatarManager;
%include "avatarmanager/AvatarManager.h"
