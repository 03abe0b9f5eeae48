#pragma once

class Core;

// Stand-in: the classroom file sync.
class ClassroomFileSync
{
public:
    explicit ClassroomFileSync(Core* /*core*/) {}
};
