#pragma once

class Core;

// Stand-in: the modal yes/no prompt in the room.
class ConfirmationPrompt
{
public:
    explicit ConfirmationPrompt(Core* /*core*/) {}
};
