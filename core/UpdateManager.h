#pragma once
// The batch scheduler. Nearly everything that moves or refreshes during play runs through this
// one loop instead of its own frame callback: members register for every frame (Always) or for
// one of two buckets that alternate frame by frame.
//
// Two choices of ours:
// - A member whose BatchUpdate throws is contained: the failure is logged, the rest of the pass
//   runs, and so do the bucket flip, prevTime and gameShouldMove.
// - Registering or deregistering while a pass runs (a member spawning or destroying another)
//   never disturbs the walk: the change is applied right after the pass. A member deregistered
//   during a pass is not called again in that pass.
#include <cstdint>
#include <vector>

#include "core/GlobalsRegistry.h"
#include "core/IBatchUpdate.h"
#include "platform/Component.h"

namespace dl {

// The values a pass publishes for its members, initialised to their process-start values.
struct UpdateManagerValues {
    bool gameShouldMove = true;
    float TimeA = 0;
    float TimeB = 0;
    float deltaTime = 0;
};

class UpdateManager : public Component {
public:
    enum class UpdateMode : std::int32_t { BucketA = 0, BucketB = 1, Always = 2 };

    UpdateManager();

    // The static calls work on the sets of the current Runtime (each runtime has its own, made
    // empty with it, bucket A first).
    static void RegisterSlicedUpdate(IBatchUpdate* slicedUpdateBehaviour, UpdateMode updateMode);
    static void DeregisterSlicedUpdate(IBatchUpdate* slicedUpdateBehaviour);

    // One pass; the engine calls it through Update once per frame.
    static void RunPass(float scaledDeltaTime);

    // Published for the members.
    static constexpr UpdateManagerValues kDefaults{};
    static inline UpdateManagerValues values = kDefaults;
    static inline bool& gameShouldMove = values.gameShouldMove;
    static inline float& TimeA = values.TimeA;
    static inline float& TimeB = values.TimeB;
    static inline float& deltaTime = values.deltaTime;

    // The published values back to their process-start values.
    static void Reset() { values = kDefaults; }
    static inline const bool resetRegistered_ = RegisterGlobalsReset(&Reset);

    [[nodiscard]] static bool IsRegistered(const IBatchUpdate* member, UpdateMode bucket);
    [[nodiscard]] static std::size_t MemberCount(UpdateMode bucket);

    // One runtime's scheduler state (Runtime::Owned).
    struct Sets {
        Sets();
        // Kept as vectors: a pass is a straight walk with no allocation, and membership
        // changes (rare: spawns, destroys, menu rows) pay the linear search.
        std::vector<IBatchUpdate*> _slicedUpdateBehavioursBucketA;
        std::vector<IBatchUpdate*> _slicedUpdateBehavioursBucketB;
        bool _isCurrentBucketA = true;
        float prevTime = 0;
        bool passRunning = false;
        struct Change {
            IBatchUpdate* member;
            int mode; // -1: deregister
        };
        std::vector<Change> deferred;
    };

protected:
    void Awake() override;
    void Update() override;

private:
    using Change = Sets::Change;
    static Sets& Current();
    static void Add(std::vector<IBatchUpdate*>& set, IBatchUpdate* member);
    static void Remove(std::vector<IBatchUpdate*>& set, IBatchUpdate* member);
    static void Apply(Sets& sets, const Change& change);
};

} // namespace dl
