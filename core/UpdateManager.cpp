#include "core/UpdateManager.h"

#include <algorithm>
#include <exception>
#include <string>

#include "core/GameFlow.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/Time.h"

namespace dl {

UpdateManager::UpdateManager() {
    WantFrameUpdates();
    deferred_.reserve(64);
    _slicedUpdateBehavioursBucketA.reserve(256);
    _slicedUpdateBehavioursBucketB.reserve(256);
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

void UpdateManager::Apply(const Change& change) {
    switch (change.mode) {
    case -1:
        Remove(_slicedUpdateBehavioursBucketA, change.member);
        Remove(_slicedUpdateBehavioursBucketB, change.member);
        break;
    case static_cast<int>(UpdateMode::BucketA):
        Add(_slicedUpdateBehavioursBucketA, change.member);
        break;
    case static_cast<int>(UpdateMode::Always):
        Add(_slicedUpdateBehavioursBucketA, change.member);
        Add(_slicedUpdateBehavioursBucketB, change.member);
        break;
    default: // BucketB, and any other value
        Add(_slicedUpdateBehavioursBucketB, change.member);
        break;
    }
}

void UpdateManager::RegisterSlicedUpdate(IBatchUpdate* member, UpdateMode updateMode) {
    if (!member)
        return;
    const Change change{member,
                        static_cast<int>(updateMode) == -1 ? 1 : static_cast<int>(updateMode)};
    if (passRunning_)
        deferred_.push_back(change);
    else
        Apply(change);
}

void UpdateManager::DeregisterSlicedUpdate(IBatchUpdate* member) {
    if (!member)
        return;
    if (!passRunning_) {
        Apply({member, -1});
        return;
    }
    // The walk must not shift under itself: blank the member's entries now (so it is not
    // called again in this pass, and a destroyed member is never touched) and drop them after.
    for (auto* set : {&_slicedUpdateBehavioursBucketA, &_slicedUpdateBehavioursBucketB})
        for (auto& entry : *set)
            if (entry == member)
                entry = nullptr;
    deferred_.push_back({member, -1});
}

void UpdateManager::RunPass(float scaledDeltaTime) {
    // 1-2. the frame's step and the span since this bucket's previous pass
    deltaTime = scaledDeltaTime;
    std::vector<IBatchUpdate*>* chosen;
    if (_isCurrentBucketA) {
        TimeA = deltaTime + prevTime;
        chosen = &_slicedUpdateBehavioursBucketA;
    } else {
        TimeB = deltaTime + prevTime;
        chosen = &_slicedUpdateBehavioursBucketB;
    }
    // 3. every member of the chosen set, once each
    passRunning_ = true;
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
    passRunning_ = false;
    if (!deferred_.empty()) {
        std::erase(_slicedUpdateBehavioursBucketA, nullptr);
        std::erase(_slicedUpdateBehavioursBucketB, nullptr);
        for (const Change& change : deferred_)
            Apply(change);
        deferred_.clear();
    }
    // 4-6.
    _isCurrentBucketA = !_isCurrentBucketA;
    prevTime = deltaTime;
    const RunState state = GameFlow::CurrentRunState();
    gameShouldMove = state == RunState::Menu || state == RunState::Playing;
}

void UpdateManager::Reset() {
    _slicedUpdateBehavioursBucketA.clear();
    _slicedUpdateBehavioursBucketB.clear();
    deferred_.clear();
    _isCurrentBucketA = true;
    prevTime = 0;
    passRunning_ = false;
    gameShouldMove = true;
    TimeA = TimeB = deltaTime = 0;
}

bool UpdateManager::IsRegistered(const IBatchUpdate* member, UpdateMode bucket) {
    const auto& set = bucket == UpdateMode::BucketA ? _slicedUpdateBehavioursBucketA
                                                    : _slicedUpdateBehavioursBucketB;
    return std::find(set.begin(), set.end(), member) != set.end();
}

std::size_t UpdateManager::MemberCount(UpdateMode bucket) {
    return bucket == UpdateMode::BucketA ? _slicedUpdateBehavioursBucketA.size()
                                         : _slicedUpdateBehavioursBucketB.size();
}

} // namespace dl
