/*
 * Calls the registered members' BatchUpdate, walking bucket A and bucket B on alternate passes.
 * Membership lives in the current runtime's Sets, while the timings and gameShouldMove are
 * process-wide values. Register and deregister calls change the buckets directly between passes;
 * during a pass they queue in deferred, which RunPass applies in order once the walk ends. Update
 * feeds RunPass the frame's delta time.
 */
#include "core/UpdateManager.h"

#include <algorithm>
#include <exception>
#include <string>

#include "core/GameFlow.h"
#include "platform/Log.h"
#include "platform/Runtime.h"
#include "platform/SceneObject.h"
#include "platform/Time.h"

namespace dl {

UpdateManager::UpdateManager() {
    WantFrameUpdates();
}

UpdateManager::Sets::Sets() {
    deferred.reserve(64);
    _slicedUpdateBehavioursBucketA.reserve(256);
    _slicedUpdateBehavioursBucketB.reserve(256);
}

UpdateManager::Sets& UpdateManager::Current() {
    return Runtime::Current().Owned<Sets>();
}

void UpdateManager::Awake() {
    Owner().SurviveSceneChange();
}

void UpdateManager::Update() {
    RunPass(Time::DeltaTime());
}

void UpdateManager::Add(std::vector<IBatchUpdate*>& set, IBatchUpdate* member) {
    if (std::find(set.begin(), set.end(), member) == set.end())
        set.push_back(member);
}

void UpdateManager::Remove(std::vector<IBatchUpdate*>& set, IBatchUpdate* member) {
    std::erase(set, member);
}

// Registering again with another mode adds to what is there: BucketA followed by BucketB leaves
// the member in both, as Always would. Only a deregistration takes entries out, and it clears both
// buckets.
void UpdateManager::Apply(Sets& sets, const Change& change) {
    switch (change.mode) {
    case -1:
        Remove(sets._slicedUpdateBehavioursBucketA, change.member);
        Remove(sets._slicedUpdateBehavioursBucketB, change.member);
        break;
    case static_cast<int>(UpdateMode::BucketA):
        Add(sets._slicedUpdateBehavioursBucketA, change.member);
        break;
    case static_cast<int>(UpdateMode::Always):
        Add(sets._slicedUpdateBehavioursBucketA, change.member);
        Add(sets._slicedUpdateBehavioursBucketB, change.member);
        break;
    default: // BucketB, and any other value
        Add(sets._slicedUpdateBehavioursBucketB, change.member);
        break;
    }
}

void UpdateManager::RegisterSlicedUpdate(IBatchUpdate* member, UpdateMode updateMode) {
    if (!member)
        return;
    // In a Change, -1 marks a deregistration, so an UpdateMode of -1 is turned into 1 (BucketB),
    // where Apply sends other unknown values too.
    const Change change{member,
                        static_cast<int>(updateMode) == -1 ? 1 : static_cast<int>(updateMode)};
    Sets& sets = Current();
    if (sets.passRunning)
        sets.deferred.push_back(change);
    else
        Apply(sets, change);
}

void UpdateManager::DeregisterSlicedUpdate(IBatchUpdate* member) {
    if (!member)
        return;
    Sets& sets = Current();
    if (!sets.passRunning) {
        Apply(sets, {member, -1});
        return;
    }
    // The walk must not shift under itself: blank the member's entries now (so it is not
    // called again in this pass, and a destroyed member is never touched) and drop them after.
    for (auto* set : {&sets._slicedUpdateBehavioursBucketA, &sets._slicedUpdateBehavioursBucketB})
        for (auto& entry : *set)
            if (entry == member)
                entry = nullptr;
    // Queued even though the entries are already blank, so that a registration queued earlier in
    // this pass is undone as well.
    sets.deferred.push_back({member, -1});
}

void UpdateManager::RunPass(float scaledDeltaTime) {
    Sets& sets = Current();
    // 1-2. the frame's step and the span since this bucket's previous pass
    deltaTime = scaledDeltaTime;
    std::vector<IBatchUpdate*>* chosen;
    if (sets._isCurrentBucketA) {
        // prevTime is the step of the previous pass, which served the other bucket, so the sum
        // spans two frames: 0.016 then 0.020 gives 0.036.
        TimeA = deltaTime + sets.prevTime;
        chosen = &sets._slicedUpdateBehavioursBucketA;
    } else {
        TimeB = deltaTime + sets.prevTime;
        chosen = &sets._slicedUpdateBehavioursBucketB;
    }
    // 3. every member of the chosen set, once each
    sets.passRunning = true;
    // The length holds during the walk, since registrations are queued and deregistrations only
    // blank their slots.
    const std::size_t count = chosen->size();
    for (std::size_t i = 0; i < count; ++i) {
        IBatchUpdate* member = (*chosen)[i];
        if (!member)
            continue;
        try {
            member->BatchUpdate();
        } catch (const std::exception& e) {
            Log(std::string("UpdateManager: a member failed in BatchUpdate: ") + e.what());
        } catch (...) {
            Log("UpdateManager: a member failed in BatchUpdate");
        }
    }
    sets.passRunning = false;
    if (!sets.deferred.empty()) {
        // Blanking an entry also queues a change, so blanks can exist only when the queue is not
        // empty.
        std::erase(sets._slicedUpdateBehavioursBucketA, nullptr);
        std::erase(sets._slicedUpdateBehavioursBucketB, nullptr);
        for (const Change& change : sets.deferred)
            Apply(sets, change);
        sets.deferred.clear();
    }
    // 4-6.
    sets._isCurrentBucketA = !sets._isCurrentBucketA;
    sets.prevTime = deltaTime;
    // Read after the members ran: during a pass they see the gameShouldMove left by the previous
    // one.
    const RunState state = GameFlow::CurrentRunState();
    gameShouldMove = state == RunState::Menu || state == RunState::Playing;
}

// Any mode but BucketA looks in bucket B alone, Always included. A registration still queued does
// not count yet.
bool UpdateManager::IsRegistered(const IBatchUpdate* member, UpdateMode bucket) {
    const Sets& sets = Current();
    const auto& set = bucket == UpdateMode::BucketA ? sets._slicedUpdateBehavioursBucketA
                                                    : sets._slicedUpdateBehavioursBucketB;
    return std::find(set.begin(), set.end(), member) != set.end();
}

// Entries blanked during a pass are still counted until the pass sweeps them out.
std::size_t UpdateManager::MemberCount(UpdateMode bucket) {
    const Sets& sets = Current();
    return bucket == UpdateMode::BucketA ? sets._slicedUpdateBehavioursBucketA.size()
                                         : sets._slicedUpdateBehavioursBucketB.size();
}

} // namespace dl
