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

#include "core/IBatchUpdate.h"
#include "platform/Component.h"

namespace dl {

class UpdateManager : public Component {
public:
    enum class UpdateMode : std::int32_t { BucketA = 0, BucketB = 1, Always = 2 };

    UpdateManager();

    static void RegisterSlicedUpdate(IBatchUpdate* slicedUpdateBehaviour, UpdateMode updateMode);
    static void DeregisterSlicedUpdate(IBatchUpdate* slicedUpdateBehaviour);

    // One pass; the engine calls it through Update once per frame.
    static void RunPass(float scaledDeltaTime);

    // Published for the members.
    static inline bool gameShouldMove = true;
    static inline float TimeA = 0;
    static inline float TimeB = 0;
    static inline float deltaTime = 0;

    // Back to the process-start state (empty sets, bucket A next).
    static void Reset();
    [[nodiscard]] static bool IsRegistered(const IBatchUpdate* member, UpdateMode bucket);
    [[nodiscard]] static std::size_t MemberCount(UpdateMode bucket);

protected:
    void Awake() override;
    void Update() override;

private:
    struct Change {
        IBatchUpdate* member;
        int mode; // -1: deregister
    };
    static void Add(std::vector<IBatchUpdate*>& set, IBatchUpdate* member);
    static void Remove(std::vector<IBatchUpdate*>& set, IBatchUpdate* member);
    static void Apply(const Change& change);

    // Kept as vectors: a pass is a straight walk with no allocation, and membership changes
    // (rare: spawns, destroys, menu rows) pay the linear search.
    static inline std::vector<IBatchUpdate*> _slicedUpdateBehavioursBucketA;
    static inline std::vector<IBatchUpdate*> _slicedUpdateBehavioursBucketB;
    static inline bool _isCurrentBucketA = true;
    static inline float prevTime = 0;
    static inline bool passRunning_ = false;
    static inline std::vector<Change> deferred_;
};

} // namespace dl
