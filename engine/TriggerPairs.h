#pragma once
// Engine-internal: the runtime's record of which trigger boxes touch.
#include <vector>

#include "platform/BoxTrigger.h"
#include "platform/Runtime.h"

namespace dl {

struct Runtime::TriggerPairs {
    struct Entry {
        BoxTrigger* trigger;
        BoxTrigger::WorldBox box;
        float minZ, maxZ;
        bool anglePending; // box.cosA and box.sinA not worked out yet
    };
    struct Contact {
        unsigned long long key;
        BoxTrigger* a;
        BoxTrigger* b;
    };
    unsigned nextId = 1;
    std::vector<Entry> entries;
    std::vector<unsigned long long> previous; // sorted keys of last frame's contacts
    std::vector<unsigned long long> current;
    std::vector<Contact> begun;
};

} // namespace dl
