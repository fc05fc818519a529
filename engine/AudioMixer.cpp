/*
 * Holds named float parameters and moves them towards a snapshot's values over time. BlendTo
 * records start, target and duration per parameter and registers the mixer with the current
 * runtime. AdvanceFrame then steps the blends in unscaled time and unregisters the mixer once none
 * is left. Advance steps the same blends by hand, which also works without a runtime.
 */
#include "platform/AudioMixer.h"

#include <algorithm>
#include <cmath>

#include "platform/Log.h"
#include "platform/MixerSnapshot.h"

namespace dl {

AudioMixer::AudioMixer(std::string name, std::vector<std::pair<std::string, float>> parameters)
    : name_(std::move(name)) {
    parameters_.reserve(parameters.size());
    for (auto& [pname, value] : parameters) {
        // The first definition of a name wins. Find sees just the parameters added so far, so a
        // later duplicate is logged and dropped.
        if (Find(pname)) {
            Log("Mixer " + name_ + ": parameter defined twice: " + pname);
            continue;
        }
        Parameter p;
        p.name = std::move(pname);
        p.value = std::isnan(value) ? 0.0f : value;
        parameters_.push_back(std::move(p));
    }
}

AudioMixer::~AudioMixer() {
    // Only the current runtime is known to be alive; a mixer is registered just while it
    // blends, and a runtime that went away before us has forgotten its systems with it.
    if (runtime_ && Runtime::CurrentOrNull() == runtime_)
        runtime_->UnregisterFrameSystem(*this);
}

AudioMixer::Parameter* AudioMixer::Find(std::string_view name) {
    for (auto& p : parameters_)
        if (p.name == name)
            return &p;
    return nullptr;
}

const AudioMixer::Parameter* AudioMixer::Find(std::string_view name) const {
    for (const auto& p : parameters_)
        if (p.name == name)
            return &p;
    return nullptr;
}

bool AudioMixer::HasParameter(std::string_view name) const {
    return Find(name) != nullptr;
}

std::optional<float> AudioMixer::GetFloat(std::string_view name) const {
    if (const Parameter* p = Find(name))
        return p->value;
    return std::nullopt;
}

bool AudioMixer::SetFloat(std::string_view name, float value) {
    Parameter* p = Find(name);
    if (!p) {
        Log("Mixer " + name_ + ": no parameter " + std::string(name));
        return false;
    }
    // NaN is refused before anything changes, so the old value and a running blend both survive.
    if (std::isnan(value)) {
        Log("Mixer " + name_ + ": NaN for " + std::string(name) + " ignored");
        return false;
    }
    p->value = value;
    // Ends this parameter's blend, or the next step would overwrite the value just set. The mixer
    // may stay registered until the next AdvanceFrame finds nothing blending.
    p->blending = false;
    return true;
}

std::vector<std::pair<std::string, float>> AudioMixer::Parameters() const {
    std::vector<std::pair<std::string, float>> out;
    out.reserve(parameters_.size());
    for (const auto& p : parameters_)
        out.emplace_back(p.name, p.value);
    return out;
}

void AudioMixer::BlendTo(const MixerSnapshot& snapshot, float seconds) {
    Runtime* rt = Runtime::CurrentOrNull();
    const long frame = rt ? rt->FrameCount() : -1;
    // Besides meaning "now", this keeps zero, negative and NaN durations out of Step, which
    // divides by the duration.
    const bool atOnce = std::isnan(seconds) || seconds <= 0;
    bool started = false;
    for (const auto& [pname, target] : snapshot.Values()) {
        Parameter* p = Find(pname);
        if (!p) {
            Log("Mixer " + name_ + ": snapshot " + snapshot.Name() + " names unknown parameter " +
                pname);
            continue;
        }
        // A NaN target leaves the parameter as it is, including a blend already under way.
        if (std::isnan(target))
            continue;
        if (atOnce) {
            p->value = target;
            p->blending = false;
            continue;
        }
        // From wherever the parameter is now, also when an earlier blend is half-way.
        p->from = p->value;
        p->to = target;
        p->elapsed = 0;
        p->duration = seconds;
        p->blending = true;
        p->startFrame = frame;
        started = true;
    }
    // Instant changes need no frame steps, so a snapshot applied at once does not register the
    // mixer.
    if (started)
        Register();
}

bool AudioMixer::IsBlending() const {
    return std::any_of(parameters_.begin(), parameters_.end(),
                       [](const Parameter& p) { return p.blending; });
}

void AudioMixer::Step(Parameter& p, float dt) {
    p.elapsed += dt;
    // Lands exactly on the target however far the step overshoots. Before that the value is
    // linear: from 0 to -20 over 2 seconds, a step of 0.5 gives 0 + (-20) * 0.25 = -5.
    if (p.elapsed >= p.duration) {
        p.value = p.to;
        p.blending = false;
        return;
    }
    p.value = p.from + (p.to - p.from) * (p.elapsed / p.duration);
}

void AudioMixer::Advance(float dt) {
    // Written as a negated test so that NaN is turned away along with zero and negative steps.
    if (!(dt > 0))
        return;
    for (auto& p : parameters_)
        if (p.blending)
            Step(p, dt);
}

void AudioMixer::AdvanceFrame(float /*scaledDt*/, float unscaledDt) {
    const long frame = runtime_ ? runtime_->FrameCount() : -1;
    if (unscaledDt > 0)
        for (auto& p : parameters_)
            // A blend started during this frame counts from the clock as it stood then, which
            // already includes this frame's step.
            if (p.blending && p.startFrame != frame)
                Step(p, unscaledDt);
    // Checked even when no time passed, so a mixer whose blends were ended by SetFloat or an
    // instant BlendTo is still unregistered.
    if (!IsBlending())
        Unregister();
}

void AudioMixer::Register() {
    Runtime* rt = Runtime::CurrentOrNull();
    if (!rt)
        return; // nothing steps frames; Advance still works
    runtime_ = rt;
    rt->RegisterFrameSystem(*this); // no-op when already registered
}

// Uses the runtime remembered by Register, not the current one, and forgets it so that the
// destructor has nothing left to undo.
void AudioMixer::Unregister() {
    if (runtime_)
        runtime_->UnregisterFrameSystem(*this);
    runtime_ = nullptr;
}

} // namespace dl
