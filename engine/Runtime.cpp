/*
 * Owns the scene's objects and drives them through one Step per frame, from the clocks through
 * starts, updates and routines to deferred destroys. Construction blocks hold back the hooks of
 * new components until the outermost block closes, so a whole tree exists before its parts wake.
 * Destroy only queues; DestroyNow runs the hooks, then frees the tree or parks it for Build to
 * revive. Hooks may change the very lists being walked, so the loops go by index over nulled
 * slots, swap lists aside first or hold Ref handles. Work from services enters through Post under
 * a mutex.
 */
#include "platform/Runtime.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <type_traits>

#include "engine/Guarded.h"
#include "engine/TreePool.h"
#include "engine/TriggerPairs.h"
#include "platform/BoxTrigger.h"
#include "platform/Log.h"
#include "platform/Time.h"

namespace dl {

namespace {
// The runtime that Current resolves to, and through it the Time functions and the waits of
// routines. The constructor saves the previous value and the destructor puts it back, so runtimes
// nest.
Runtime* g_current = nullptr;

} // namespace

using detail::Guarded;

// One routine in progress. The state is shared with the handles given out, which can read done
// after the slot is reused. The anchor stays readable after the owner is freed, so RunRoutines
// asks it and does not follow owner. A null handle marks a finished slot.
struct Runtime::RoutineSlot {
    std::coroutine_handle<Routine::promise_type> handle;
    std::shared_ptr<detail::RoutineState> state;
    std::shared_ptr<detail::Anchor> ownerAnchor;
    SceneObject* owner = nullptr;
};

Runtime::Runtime() : previous_(g_current) {
    g_current = this;
    // Taken before any DefineLayer call, so Default has index 0.
    layers_.emplace_back("Default");
    updates_.reserve(256);
    pendingStart_.reserve(256);
    startScratch_.reserve(256);
    pendingActivation_.reserve(256);
    activationScratch_.reserve(256);
    posted_.reserve(64);
    running_.reserve(64);
    // The pending lists trade buffers with their scratch lists every frame: both halves get
    // the room, or one of them would still grow in the middle of play.
    pendingDestroy_.reserve(64);
    objectScratch_.reserve(64);
    pendingComponentDestroy_.reserve(64);
    destroyScratch_.reserve(64);
    routines_.reserve(64);
    InitTriggers();
}

Runtime::~Runtime() {
    // Take the scene down with its hooks, so components can let go of what they hold.
    while (!roots_.empty())
        DestroyNow(*roots_.back());
    // A coroutine handle frees nothing by itself: frames still suspended must be destroyed before
    // their slots go.
    for (auto& slot : routines_)
        if (slot->handle)
            slot->handle.destroy();
    routines_.clear();
    objects_.clear();
    // parkedTrees_ points into trees_, so it is emptied before the records are freed.
    parkedTrees_.clear();
    trees_.clear(); // frees the parked instances
    if (g_current == this)
        g_current = previous_;
}

// One counter serves all runtimes. Relaxed order keeps each number unique but orders no other
// memory.
std::uint64_t Runtime::NextSerial() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

Runtime& Runtime::Current() {
    if (!g_current)
        std::terminate(); // game code ran without an engine: a programming error
    return *g_current;
}

Runtime* Runtime::CurrentOrNull() {
    return g_current;
}

// --- objects ---

SceneObject& Runtime::CreateObject(std::string name, SceneObject* parent) {
    auto owned = std::unique_ptr<SceneObject>(new SceneObject(*this, std::move(name)));
    SceneObject& object = *owned;
    // The object's own place in objects_. DestroyNow and Park use it to remove the object without
    // a search, so it must be updated whenever the object moves.
    object.poolIndex_ = objects_.size();
    objects_.push_back(std::move(owned));
    Adopt(object, parent);
    return object;
}

// Moves an object from its present parent's list, or the roots, to the end of the new one. A new
// or revived object is in no list yet, so the search just misses.
void Runtime::Adopt(SceneObject& object, SceneObject* parent) {
    auto& from = object.parent_ ? object.parent_->children_ : roots_;
    if (auto it = std::find(from.begin(), from.end(), &object); it != from.end())
        from.erase(it);
    object.parent_ = parent;
    (parent ? parent->children_ : roots_).push_back(&object);
    // Whether an object is active depends on its ancestors, so a move makes every remembered
    // answer stale; RunUpdates compares stamps with this counter.
    ++activity_;
}

SceneObject& Runtime::Instantiate(const TemplateRef& origin, SceneObject* parent,
                                  Vec3 worldPosition) {
    // Open until after the rotation and position are set, so the new components wake in their
    // final place.
    Construction building(*this);
    SceneObject& object = Build(origin, parent, false);
    if (origin)
        object.SetEulerAngles(origin->EulerAngles());
    object.SetPosition(worldPosition);
    return object;
}

SceneObject& Runtime::Instantiate(const TemplateRef& origin, SceneObject* parent) {
    Construction building(*this);
    return Build(origin, parent, true);
}

// The root and the recipe's tree, or a parked instance of a reusable template brought back as
// the recipe left it. Inside a construction block.
SceneObject& Runtime::Build(const TemplateRef& origin, SceneObject* parent, bool presetRotation) {
    if (origin && origin->Reusable())
        if (SceneObject* revived = Revive(*origin, parent))
            return *revived;
    SceneObject& object = CreateObject(origin ? origin->Name() : "Object", parent);
    object.origin_ = origin;
    if (origin) {
        object.localScale = origin->Scale();
        if (presetRotation)
            object.localEulerAngles = origin->EulerAngles();
        // CreateObject has just appended the root, so it is the last object. What is added from
        // these marks on is the recipe's work.
        const std::size_t firstObject = objects_.size() - 1;
        const std::size_t firstPending = pendingActivation_.size();
        const std::size_t routines = routines_.size();
        static_assert(std::is_trivially_copyable_v<Random>);
        // The generator is copied before the recipe and compared byte by byte afterwards: a
        // changed state means the recipe drew from it.
        Random before = random_;
        origin->Build(object);
        // A recipe that draws at random or starts routines does not build the same tree each
        // time: its instances are not kept.
        if (origin->Reusable() && routines_.size() == routines &&
            std::memcmp(&before, &random_, sizeof(Random)) == 0) {
            Record(object, firstObject, firstPending);
            // tree_ is set only when Record accepted the instance. The template is noted before
            // its spares are built, so it gets them once, even if the pool ends up short.
            if (object.tree_ && std::find(sparedTemplates_.begin(), sparedTemplates_.end(),
                                          origin.get()) == sparedTemplates_.end()) {
                sparedTemplates_.push_back(origin.get());
                BuildSpares(origin);
            }
        }
    }
    return object;
}

// Parks a few never-used instances of a reusable template the first time one is built, so the
// pool does not have to grow in play each time more of them than ever before are on screen at
// once. Such an instance never wakes: its components are taken off the activation list.
void Runtime::BuildSpares(const TemplateRef& origin) {
    constexpr int kSpares = 16;
    std::size_t spareAnchors = 0;
    for (int i = 0; i < kSpares; ++i) {
        const std::size_t firstPending = pendingActivation_.size();
        const std::size_t routines = routines_.size();
        const Random before = random_;
        SceneObject& spare = CreateObject(origin->Name(), nullptr);
        const std::size_t firstObject = objects_.size() - 1;
        spare.origin_ = origin;
        spare.localScale = origin->Scale();
        spare.localEulerAngles = origin->EulerAngles();
        origin->Build(spare);
        // The same test as in Build. An unrecorded spare keeps a null tree_, and the loop then
        // gives up on this template.
        if (routines_.size() == routines && std::memcmp(&before, &random_, sizeof(Random)) == 0)
            Record(spare, firstObject, firstPending);
        if (!spare.tree_) {
            DestroyNow(spare);
            break;
        }
        // Park expects a detached root; DestroyNow sees to that for used instances, and here it is
        // done by hand.
        std::erase(roots_, &spare);
        // Record has checked that the entries from firstPending on are exactly this spare's
        // components, so cutting back to the mark drops no others.
        pendingActivation_.resize(firstPending);
        // What DestroyComponentHooks does after its hooks. A spare has never woken, so there is no
        // hook to run, but the update slots taken on attach must be emptied.
        for (Component* c : spare.tree_->components) {
            ForgetComponent(*c);
            c->MarkDestroyed();
        }
        for (SceneObject* o : spare.tree_->objects)
            o->destroyPending_ = true;
        detail::TreeRecord& tree = *spare.tree_;
        if (!Park(spare, tree.objects)) {
            ForgetTree(tree);
            break;
        }
        // Sixteen spares of 2 objects and 3 components each come to 80.
        spareAnchors += tree.objects.size() + tree.components.size();
    }
    detail::ReserveAnchors(spareAnchors);
}

// Flattens the tree into one list: for each object its parent, the number of children and the
// children, then the number of components and the components. The counts are stored as pointers to
// fit the list and are never followed. A lone object with one component gives four entries:
// parent, 0, 1, component.
void Runtime::Shape(const detail::TreeRecord& tree, std::vector<const void*>& out) const {
    out.clear();
    for (const SceneObject* o : tree.objects) {
        out.push_back(o->parent_);
        out.push_back(reinterpret_cast<const void*>(o->children_.size()));
        for (const SceneObject* c : o->children_)
            out.push_back(c);
        out.push_back(reinterpret_cast<const void*>(o->components_.size()));
        for (const auto& c : o->components_)
            out.push_back(c.get());
    }
}

// Keeps what the recipe just built, when it is self-contained: the objects made since
// `firstObject` are exactly the root's tree, none of them from another template, and the
// components waiting for activation since `firstPending` are exactly theirs, each copyable.
void Runtime::Record(SceneObject& root, std::size_t firstObject, std::size_t firstPending) {
    // Removing an object swaps the last one into its place, so a recipe that destroyed something
    // may have moved the root from its mark. Such a tree is not recorded.
    if (objects_.size() <= firstObject || objects_[firstObject].get() != &root)
        return;
    // Handed to trees_ only at the end: each early return drops the record before any object
    // points to it.
    auto tree = std::make_unique<detail::TreeRecord>();
    for (std::size_t i = firstObject; i < objects_.size(); ++i) {
        SceneObject* o = objects_[i].get();
        if (o->tree_ || (o != &root && (o->origin_ || !o->IsDescendantOf(root))))
            return;
        tree->objects.push_back(o);
    }
    // The loop above showed that every new object belongs to the root. This walk checks the
    // reverse, that the root's tree holds no older object moved under it: with equal counts the
    // two sets are the same.
    std::size_t inTree = 0, componentCount = 0;
    std::vector<const SceneObject*> stack{&root};
    while (!stack.empty()) {
        const SceneObject* o = stack.back();
        stack.pop_back();
        ++inTree;
        componentCount += o->components_.size();
        for (const SceneObject* c : o->children_)
            stack.push_back(c);
    }
    if (inTree != tree->objects.size() ||
        pendingActivation_.size() - firstPending != componentCount)
        return;
    // A component that has already woken, or whose type record has no copy function, cannot be
    // brought back as built, so it rules out the whole tree.
    for (std::size_t i = firstPending; i < pendingActivation_.size(); ++i) {
        Component* c = pendingActivation_[i].Get();
        if (!c || c->owner_->tree_ || c->stage_ != Component::Stage::Created || !c->typeRecord_ ||
            !c->typeRecord_->copy ||
            std::find(tree->objects.begin(), tree->objects.end(), c->owner_) == tree->objects.end())
            return;
        tree->components.push_back(c);
    }
    // Taken in stage Created, before Awake, so they hold what the recipe set and nothing from
    // play. snapshots[i] belongs to components[i], and Revive relies on that pairing.
    for (Component* c : tree->components)
        tree->snapshots.emplace_back(c->typeRecord_->copy(*c));
    for (std::size_t i = 0; i < tree->objects.size(); ++i) {
        SceneObject* o = tree->objects[i];
        tree->states.push_back({o->name_, o->localPosition, o->localEulerAngles, o->localScale,
                                o->layer, o->activeSelf_});
        // treeIndex_ lets Park put each object back beside its recorded state, whatever order the
        // subtree is walked in.
        o->tree_ = tree.get();
        o->treeIndex_ = i;
    }
    tree->origin = root.origin_;
    Shape(*tree, tree->shape);
    trees_.push_back(std::move(tree));
}

// The latest parked instance of `origin`, back in the scene under `parent` as the recipe left
// it, its components waiting for the construction block to close; nullptr when none is parked.
SceneObject* Runtime::Revive(const Template& origin, SceneObject* parent) {
    detail::TreeRecord* tree = nullptr;
    for (auto it = parkedTrees_.rbegin(); it != parkedTrees_.rend(); ++it)
        if ((*it)->origin.get() == &origin) {
            tree = *it;
            // A reverse iterator's base lies one element further on, so std::next(it).base() is
            // the forward iterator to this same element. The erase invalidates it, hence the
            // break.
            parkedTrees_.erase(std::next(it).base());
            break;
        }
    if (!tree)
        return nullptr;
    // Objects keep their addresses while parked; only ownership moves back to objects_. The child
    // lists inside the tree and the recorded shape therefore still hold, and only the root needs a
    // parent.
    for (std::size_t i = 0; i < tree->parked.size(); ++i) {
        SceneObject& o = *tree->parked[i];
        const detail::TreeRecord::State& state = tree->states[i];
        o.Reborn();
        o.destroyPending_ = false;
        o.survivesSceneChange_ = false;
        o.cache_ = {};
        o.name_ = state.name;
        o.localPosition = state.position;
        o.localEulerAngles = state.euler;
        o.localScale = state.scale;
        o.layer = state.layer;
        o.activeSelf_ = state.active;
        ++activity_;
        // Its old place was given away by Park, so it gets a new one at the end.
        o.poolIndex_ = objects_.size();
        objects_.push_back(std::move(tree->parked[i]));
    }
    tree->parked.clear();
    SceneObject& root = *tree->objects.front();
    Adopt(root, parent);
    // Components are wound back, not rebuilt: fields come from the snapshot, and the stage and
    // flags are those of a new one, so Awake, OnEnable and Start can be delivered again.
    // OnComponentAttached must come last, as it gives out a new update slot and queues the
    // activation.
    for (std::size_t i = 0; i < tree->components.size(); ++i) {
        Component& c = *tree->components[i];
        c.typeRecord_->assign(c, *tree->snapshots[i]);
        c.stage_ = Component::Stage::Created;
        c.enableDelivered_ = false;
        c.startQueued_ = false;
        c.updateSlot_ = -1;
        c.Reborn();
        OnComponentAttached(c);
    }
    return &root;
}

// Takes a reusable instance out of the scene instead of freeing it, when its shape is still
// the one its recipe built. Its hooks have run; references to it read as absent from here.
bool Runtime::Park(SceneObject& root, const std::vector<SceneObject*>& subtree) {
    detail::TreeRecord& tree = *root.tree_;
    // Only whole instances are parked. Destroying a child of one fails here because the child is
    // not the first object, and DestroyNow then forgets the tree.
    if (tree.objects.front() != &root || subtree.size() != tree.objects.size())
        return false;
    Shape(tree, shapeScratch_);
    shapeScratch_.front() = nullptr; // the root's parent, already detached
    // Sizes go first, because equal reads as many recorded entries as there are new ones. The
    // pointers must match one for one, so a component replaced by another of the same type also
    // counts as a change.
    if (shapeScratch_.size() != tree.shape.size() ||
        !std::equal(shapeScratch_.begin() + 1, shapeScratch_.end(), tree.shape.begin() + 1))
        return false;
    tree.parked.resize(tree.objects.size());
    for (SceneObject* o : subtree) {
        o->MarkDestroyed();
        // Swaps the object to the end and tells the one that took its place its new index. With 5
        // objects and index 1, the one at 4 moves to 1.
        const std::size_t index = o->poolIndex_;
        if (index + 1 != objects_.size()) {
            std::swap(objects_[index], objects_.back());
            objects_[index]->poolIndex_ = index;
        }
        // The move leaves a null pointer behind, so the pop frees nothing, unlike in DestroyNow.
        tree.parked[o->treeIndex_] = std::move(objects_.back());
        objects_.pop_back();
    }
    parkedTrees_.push_back(&tree);
    return true;
}

// An instance that changed shape is an ordinary tree from now on.
void Runtime::ForgetTree(detail::TreeRecord& tree) {
    // The links go before the record they point to. DestroyNow's loop counts on this: further
    // objects of the same tree then read null. The caller's reference is dead on return.
    for (SceneObject* o : tree.objects)
        o->tree_ = nullptr;
    for (auto it = trees_.begin(); it != trees_.end(); ++it)
        if (it->get() == &tree) {
            trees_.erase(it);
            break;
        }
}

SceneObject& Runtime::Copy(const SceneObject& original, SceneObject* parent) {
    // One block covers the recipe and the copied values, so no hook sees a half-made copy.
    Construction building(*this);
    SceneObject& copy = CreateObject(original.name_, parent);
    copy.origin_ = original.origin_;
    if (original.origin_)
        original.origin_->Build(copy);
    CopyInto(original, copy);
    return copy;
}

void Runtime::CopyInto(const SceneObject& from, SceneObject& to) {
    to.localPosition = from.localPosition;
    to.localEulerAngles = from.localEulerAngles;
    to.localScale = from.localScale;
    to.layer = from.layer;
    to.activeSelf_ = from.activeSelf_;
    ++activity_;
    if (!to.origin_) {
        for (const auto& c : from.components_)
            if (c->IsAlive())
                if (auto clone = c->Clone())
                    to.Attach(std::move(clone));
    }
    // Children the template built are matched by position in the list; the rest are copied.
    for (std::size_t i = 0; i < from.children_.size(); ++i) {
        const SceneObject& child = *from.children_[i];
        // Left out of the copy, but i still advances, so later children keep their positions
        // against the template's.
        if (child.destroyPending_)
            continue;
        if (i < to.children_.size() && to.origin_)
            CopyInto(child, *to.children_[i]);
        else
            Copy(child, &to);
    }
}

// Only marks and queues: hooks and removal wait for RunDestroys at the end of the Step. The flag
// makes a second call do nothing and hides the object from FindObject at once.
void Runtime::Destroy(SceneObject& object) {
    if (object.destroyPending_ || !object.IsAlive())
        return;
    object.destroyPending_ = true;
    pendingDestroy_.emplace_back(&object);
}

void Runtime::Destroy(Component& component) {
    // The stage changes only when the component is really destroyed, so it can be queued twice; by
    // the second turn its Ref reads as absent.
    if (component.stage_ == Component::Stage::Destroyed || !component.IsAlive())
        return;
    pendingComponentDestroy_.emplace_back(&component);
}

void Runtime::DestroyImmediate(SceneObject& object) {
    if (object.IsAlive())
        DestroyNow(object);
}

void Runtime::ChangeScene() {
    // Roots are gathered first because DestroyNow edits roots_, and held as Refs because the hooks
    // of one may destroy another. Roots created by those hooks are not on the list and stay.
    std::vector<SceneObject*> doomed;
    for (SceneObject* r : roots_)
        if (!r->survivesSceneChange_)
            doomed.push_back(r);
    std::vector<Ref<SceneObject>> refs(doomed.begin(), doomed.end());
    for (auto& r : refs)
        if (SceneObject* o = r.Get())
            DestroyNow(*o);
}

SceneObject* Runtime::FindObject(std::string_view name) const {
    // Depth first in scene order: pushing in reverse makes the first child come off first, so
    // roots A (with child B) and C are visited as A, B, C. A match waiting for destruction is
    // passed over, but its children are still searched.
    std::vector<SceneObject*> stack(roots_.rbegin(), roots_.rend());
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        if (o->name_ == name && !o->destroyPending_)
            return o;
        for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it)
            stack.push_back(*it);
    }
    return nullptr;
}

Runtime::Construction::Construction(Runtime& runtime) : runtime_(runtime) {
    ++runtime_.constructionDepth_;
}

Runtime::Construction::~Construction() {
    // Blocks nest by counting. An Instantiate inside a recipe closes its own block without waking
    // anything; only the outermost one flushes.
    if (--runtime_.constructionDepth_ == 0)
        runtime_.FlushConstruction();
}

// --- lifecycle ---

void Runtime::OnComponentAttached(Component& c) {
    // The slot is taken on attach, not on activation, so updates run in order of attachment.
    // RunUpdates passes over the component until it has started.
    if (c.wantsUpdate_) {
        c.updateSlot_ = static_cast<int>(updates_.size());
        updates_.push_back(&c);
    }
    if (constructionDepth_ > 0) {
        pendingActivation_.emplace_back(&c);
        return;
    }
    // Under an inactive owner it stays in stage Created until DeliverActivation reaches it.
    if (c.owner_->ActiveInHierarchy())
        ActivateComponent(c);
}

void Runtime::ActivateComponent(Component& c) {
    // The stage moves before the hook is called, so activating the component again from inside
    // Awake cannot wake it twice. A disabled component wakes too; only OnEnable waits for
    // enabled_.
    if (c.stage_ == Component::Stage::Created) {
        c.stage_ = Component::Stage::Awoken;
        Guarded("Awake", c, [&] { c.Awake(); });
    }
    // Asked after Awake, which may have disabled or destroyed the component or switched its object
    // off.
    if (c.stage_ != Component::Stage::Destroyed && c.enabled_ && !c.enableDelivered_ &&
        c.owner_->ActiveInHierarchy())
        EnableComponent(c);
}

void Runtime::FlushConstruction() {
    // The two lists trade buffers, so spawning in play does not allocate; a flush from inside
    // a hook below finds the spare taken and uses a list of its own.
    std::vector<Ref<Component>> batch;
    batch.swap(activationScratch_);
    while (!pendingActivation_.empty()) {
        batch.clear();
        batch.swap(pendingActivation_);
        // An entry under an inactive object leaves the list unwoken, for DeliverActivation to pick
        // up later.
        for (auto& ref : batch)
            if (Component* c = ref.Get(); c && c->owner_->ActiveInHierarchy())
                ActivateComponent(*c);
    }
    batch.clear();
    activationScratch_.swap(batch);
}

void Runtime::DeliverActivation(SceneObject& object) {
    // A hook may destroy this object, so the guard is asked before each use of its lists. Going by
    // index also copes with components or children added on the way.
    Ref<SceneObject> guard(object);
    for (std::size_t i = 0; i < object.components_.size() && guard; ++i) {
        Component& c = *object.components_[i];
        if (!c.IsAlive() || c.stage_ == Component::Stage::Destroyed)
            continue;
        // Inside a construction block a component that has not woken yet waits for the block
        // to close (its siblings may still be coming); one that is awake is enabled at once.
        if (constructionDepth_ > 0 && c.stage_ == Component::Stage::Created)
            pendingActivation_.emplace_back(&c);
        else
            ActivateComponent(c);
    }
    for (std::size_t i = 0; guard && i < object.children_.size(); ++i)
        if (object.children_[i]->activeSelf_)
            DeliverActivation(*object.children_[i]);
}

void Runtime::DeliverDeactivation(SceneObject& object) {
    Ref<SceneObject> guard(object);
    // Components that are unwoken, disabled or destroyed need no test: DisableComponent does
    // nothing unless OnEnable was delivered.
    for (std::size_t i = 0; i < object.components_.size() && guard; ++i)
        DisableComponent(*object.components_[i]);
    for (std::size_t i = 0; guard && i < object.children_.size(); ++i)
        if (object.children_[i]->activeSelf_)
            DeliverDeactivation(*object.children_[i]);
}

void Runtime::EnableComponent(Component& c) {
    if (c.enableDelivered_ || c.stage_ == Component::Stage::Created ||
        c.stage_ == Component::Stage::Destroyed)
        return;
    // Set before OnEnable and cleared before OnDisable, so the two hooks alternate even when one
    // of them switches the component itself.
    c.enableDelivered_ = true;
    Guarded("OnEnable", c, [&] { c.OnEnable(); });
    // A component past its Start has stage Started, so enabling it again queues nothing.
    // startQueued_ keeps it from being listed twice while it waits.
    if (c.stage_ == Component::Stage::Awoken && !c.startQueued_) {
        c.startQueued_ = true;
        pendingStart_.push_back(&c);
    }
}

void Runtime::DisableComponent(Component& c) {
    if (!c.enableDelivered_)
        return;
    c.enableDelivered_ = false;
    Guarded("OnDisable", c, [&] { c.OnDisable(); });
}

void Runtime::DestroyNow(SceneObject& object) {
    Ref<SceneObject> guard(object);
    if (object.ActiveInHierarchy())
        DeliverDeactivation(object);
    // An OnDisable above may already have destroyed this object.
    if (!guard)
        return;
    // Collect the subtree first: hooks below may not change the hierarchy we are taking down.
    // The list reuses one buffer, so removing passed track pieces does not allocate; a destroy
    // from inside a hook below finds the buffer taken and uses a list of its own.
    std::vector<SceneObject*> subtree;
    subtree.swap(subtreeScratch_);
    subtree.clear();
    subtree.push_back(&object);
    // The list grows while it is walked, each object adding its children, so parents stand before
    // children and the reverse walk below meets the deepest first.
    for (std::size_t i = 0; i < subtree.size(); ++i)
        for (SceneObject* c : subtree[i]->children_)
            subtree.push_back(c);
    for (SceneObject* o : subtree) {
        // Raised before this object's hooks, so that StartRoutine refuses a routine its OnDestroy
        // tries to start on it.
        o->destroyPending_ = true;
        for (auto& c : o->components_)
            DestroyComponentHooks(*c);
    }
    StopRoutines(object);
    for (SceneObject* o : subtree)
        StopRoutines(*o);
    // Detach, then free deepest first.
    auto& siblings = object.parent_ ? object.parent_->children_ : roots_;
    // Detached before Park, which leaves the parent out of its comparison of shapes.
    if (auto it = std::find(siblings.begin(), siblings.end(), &object); it != siblings.end())
        siblings.erase(it);
    object.parent_ = nullptr;
    ++activity_;
    if (object.tree_ && Park(object, subtree)) {
        subtree.clear();
        subtreeScratch_.swap(subtree);
        return;
    }
    // Whether Park refused or the root was no instance, every recorded tree met here is about to
    // lose objects. That includes instances hanging below a plain object, which are freed, not
    // parked.
    for (SceneObject* o : subtree)
        if (o->tree_)
            ForgetTree(*o->tree_);
    for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) {
        SceneObject* o = *it;
        o->MarkDestroyed();
        o->children_.clear();
        const std::size_t index = o->poolIndex_;
        if (index + 1 != objects_.size()) {
            std::swap(objects_[index], objects_.back());
            objects_[index]->poolIndex_ = index;
        }
        objects_.pop_back(); // frees the object and its components
    }
    subtree.clear();
    subtreeScratch_.swap(subtree);
}

void Runtime::DestroyComponentHooks(Component& c) {
    if (c.stage_ == Component::Stage::Destroyed)
        return;
    // OnDisable comes before OnDestroy. The stage is then set ahead of the second hook, so a
    // destroy from inside it returns at once. A component that never woke gets neither.
    DisableComponent(c);
    const bool awoken = c.stage_ != Component::Stage::Created;
    c.stage_ = Component::Stage::Destroyed;
    if (awoken)
        Guarded("OnDestroy", c, [&] { c.OnDestroy(); });
    ForgetComponent(c);
    c.MarkDestroyed();
}

void Runtime::DestroyComponentNow(Component& c) {
    // Fetched first, because the erase below frees c.
    SceneObject& owner = *c.owner_;
    DestroyComponentHooks(c);
    auto& list = owner.components_;
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->get() == &c) {
            list.erase(it);
            break;
        }
}

void Runtime::ForgetComponent(Component& c) {
    // The slot is nulled, not erased: RunUpdates may be walking the list, and a shift would make
    // the later components' updateSlot_ wrong.
    if (c.updateSlot_ >= 0) {
        updates_[static_cast<std::size_t>(c.updateSlot_)] = nullptr;
        c.updateSlot_ = -1;
        updatesHaveHoles_ = true;
    }
    if (c.startQueued_) {
        // Both lists hold plain pointers, and RunStarts may be walking the second, so a destroyed
        // component must leave both.
        std::erase(pendingStart_, &c);
        std::erase(startScratch_, &c);
        c.startQueued_ = false;
    }
}

// --- the frame ---

void Runtime::Step(float dt, const InputFrame* input) {
    // Written as a negation so that NaN, which fails every comparison, is caught along with
    // negative values. These and infinity become a frame in which no time passes.
    if (!(dt >= 0) || !std::isfinite(dt))
        dt = 0;
    // 1. clocks
    unscaledDeltaTime_ = dt;
    // With a time scale of 0.5, a dt of 0.02 moves game time by 0.01 and real time by 0.02.
    deltaTime_ = dt * timeScale_;
    realTime_ += dt;
    gameTime_ += deltaTime_;
    ++frameCount_;
    // 2. input, focus, key events
    static const InputFrame kNoInput;
    input_.Apply(input ? *input : kNoInput);
    DeliverFocusAndKeys();
    // 3. completions posted from services
    RunCompletions();
    // 4. starts
    RunStarts();
    // 5. per-frame updates
    RunUpdates();
    // 6. state machines, mixers
    for (std::size_t i = 0; i < systems_.size(); ++i)
        if (FrameSystem* s = systems_[i])
            s->AdvanceFrame(deltaTime_, unscaledDeltaTime_);
    // Unregistering leaves a null in place, so the loop above can go on by index; the gaps are
    // closed once it is done.
    if (systemsHaveHoles_) {
        std::erase(systems_, nullptr);
        systemsHaveHoles_ = false;
    }
    // 7. routines
    RunRoutines(false);
    // 8. trigger contacts
    RunTriggers();
    // 9. end of frame
    RunRoutines(true);
    // 10. deferred destroys
    RunDestroys();
}

void Runtime::DeliverFocusAndKeys() {
    const bool focusChanged = focusPending_;
    // Cleared before any hook runs, so a focus change made by a hook is kept for the next Step.
    focusPending_ = false;
    if (!focusChanged && input_.KeyEvents().empty())
        return;
    // Gathered before any hook runs, since hooks may create or destroy objects and upset a walk
    // over objects_. Key events test for activity again, as an earlier hook may have switched the
    // target off.
    std::vector<Ref<Component>> targets;
    for (const auto& o : objects_)
        for (const auto& c : o->components_)
            if (c->IsActiveAndEnabled())
                targets.emplace_back(c.get());
    if (focusChanged)
        for (auto& ref : targets)
            if (Component* c = ref.Get())
                Guarded("OnApplicationFocus", *c, [&] { c->OnApplicationFocus(hasFocus_); });
    for (const KeyEvent& key : input_.KeyEvents())
        for (auto& ref : targets)
            if (Component* c = ref.Get(); c && c->IsActiveAndEnabled())
                Guarded("OnGUIKey", *c, [&] { c->OnGUIKey(key); });
}

void Runtime::RunCompletions() {
    {
        if (!anyPosted_.load(std::memory_order_acquire))
            return; // nothing posted: no lock to take
        std::lock_guard lock(postMutex_);
        // Only the swap happens under the lock; the work runs after it. A completion can therefore
        // call Post without a deadlock, and what it posts waits for the next Step.
        running_.swap(posted_);
        anyPosted_.store(false, std::memory_order_relaxed);
    }
    for (auto& work : running_) {
        // Each piece of work has its own try, so one that throws does not take the rest with it.
        try {
            work();
        } catch (const std::exception& e) {
            Log(std::string("Exception in a completion step: ") + e.what());
        } catch (...) {
            Log("Exception in a completion step");
        }
    }
    running_.clear();
}

void Runtime::Post(std::function<void()> work) {
    std::lock_guard lock(postMutex_);
    posted_.push_back(std::move(work));
    // Raised after the push and inside the lock, so whoever sees the flag and takes the lock finds
    // the work in posted_.
    anyPosted_.store(true, std::memory_order_release);
}

void Runtime::RunStarts() {
    // Starts queued by a Start hook land in the other list and run in the next Step.
    startScratch_.swap(pendingStart_);
    for (std::size_t i = 0; i < startScratch_.size(); ++i) {
        Component* c = startScratch_[i];
        // Cleared before the tests, so a component skipped now can be queued again when it is next
        // enabled.
        c->startQueued_ = false;
        if (c->stage_ != Component::Stage::Awoken)
            continue;
        if (!c->IsActiveAndEnabled())
            continue; // enabling it again queues its Start again
        c->stage_ = Component::Stage::Started;
        Guarded("Start", *c, [&] { c->Start(); });
    }
    startScratch_.clear();
}

void Runtime::RunUpdates() {
    // Components attached by an Update wait for the next frame. updates_ may reallocate meanwhile,
    // hence the index.
    const std::size_t count = updates_.size();
    for (std::size_t i = 0; i < count; ++i) {
        Component* c = updates_[i];
        // IsActiveAndEnabled for a started component, with the owner's remembered activity read
        // here rather than through a call.
        if (!c || c->stage_ != Component::Stage::Started || !c->enabled_ || !c->owner_)
            continue;
        const SceneObject& owner = *c->owner_;
        // Equal stamps mean no activity change was counted since the answer was remembered;
        // otherwise the call works it out.
        if (owner.activityStamp_ == activity_ ? owner.activeInHierarchy_
                                              : owner.ActiveInHierarchy())
            Guarded("Update", *c, [&] { c->Update(); });
    }
    // Closed up after the pass, and each component learns its new slot: with a hole at 1, the one
    // at slot 2 moves to 1.
    if (updatesHaveHoles_) {
        std::erase(updates_, nullptr);
        for (std::size_t i = 0; i < updates_.size(); ++i)
            updates_[i]->updateSlot_ = static_cast<int>(i);
        updatesHaveHoles_ = false;
    }
}

void Runtime::RunDestroys() {
    // Destroy hooks may queue more, so this goes round until both lists are empty. The swaps keep
    // the list being walked apart from the one the hooks add to.
    while (!pendingDestroy_.empty() || !pendingComponentDestroy_.empty()) {
        destroyScratch_.swap(pendingComponentDestroy_);
        for (auto& ref : destroyScratch_)
            if (Component* c = ref.Get())
                DestroyComponentNow(*c);
        destroyScratch_.clear();
        objectScratch_.swap(pendingDestroy_);
        for (auto& ref : objectScratch_)
            if (SceneObject* o = ref.Get())
                DestroyNow(*o);
        objectScratch_.clear();
    }
}

// --- time ---

void Runtime::SetTimeScale(float scale) {
    // clamp lets NaN through, and a single NaN would stay in gameTime_ for good.
    if (std::isnan(scale))
        return;
    timeScale_ = std::clamp(scale, 0.0f, 100.0f);
}

float Time::DeltaTime() {
    return Runtime::Current().DeltaTime();
}
float Time::UnscaledDeltaTime() {
    return Runtime::Current().UnscaledDeltaTime();
}
float Time::TimeScale() {
    return Runtime::Current().TimeScale();
}
void Time::SetTimeScale(float scale) {
    Runtime::Current().SetTimeScale(scale);
}
float Time::GameTime() {
    // Float values grow coarser with size: beyond 16384 seconds, neighbours lie about 0.002 apart.
    return static_cast<float>(Runtime::Current().GameTime());
}
double Time::RealTime() {
    return Runtime::Current().RealTime();
}
long Time::FrameCount() {
    return Runtime::Current().FrameCount();
}

// --- routines ---

RoutineHandle Runtime::StartRoutine(SceneObject& owner, Routine routine) {
    // Release hands over the coroutine frame, so each path from here must destroy it or give it to
    // a slot.
    auto handle = routine.Release();
    if (!handle)
        return {};
    if (!owner.IsAlive() || owner.destroyPending_) {
        handle.destroy();
        return {};
    }
    // Finished routines leave their slots (and, when no handle is kept, their states) for the
    // next one, so a routine started in the middle of play does not touch the heap.
    std::unique_ptr<RoutineSlot> slot;
    if (!spareSlots_.empty()) {
        slot = std::move(spareSlots_.back());
        spareSlots_.pop_back();
    } else {
        slot = std::make_unique<RoutineSlot>();
    }
    slot->handle = handle;
    // A count of 1 means no handle still looks at this state. Resetting one that is shared would
    // turn an old handle's done back to false.
    if (slot->state && slot->state.use_count() == 1)
        *slot->state = {};
    else
        slot->state = std::make_shared<detail::RoutineState>();
    slot->ownerAnchor = owner.AnchorPtr();
    slot->owner = &owner;
    handle.promise().owner = &owner;
    // Refers to the slot on the heap, not to its place in routines_, which may reallocate when the
    // routine starts another.
    RoutineSlot& ref = *slot;
    routines_.push_back(std::move(slot));
    RoutineHandle result(ref.state);
    Resume(ref); // runs up to its first wait
    return result;
}

// Only sets a flag, and the next pass to reach the slot destroys the frame. The caller may be one
// of these routines, and its frame must not vanish while it runs.
void Runtime::StopRoutines(const SceneObject& owner) {
    for (auto& slot : routines_)
        if (slot->owner == &owner)
            slot->state->stopRequested = true;
}

bool Runtime::Resume(RoutineSlot& slot) {
    auto& promise = slot.handle.promise();
    // The old wait is wiped first, so the next co_await records onto a clean promise.
    promise.wait = Routine::WaitKind::None;
    promise.condition = nullptr;
    promise.child.reset();
    slot.handle.resume();
    if (!slot.handle.done())
        return true;
    // The error lives in the promise, so it is reported before the frame is destroyed. It is
    // rethrown only to reach its message.
    if (promise.error) {
        try {
            std::rethrow_exception(promise.error);
        } catch (const std::exception& e) {
            Log(std::string("A routine failed: ") + e.what());
        } catch (...) {
            Log("A routine failed");
        }
    }
    slot.handle.destroy();
    slot.handle = {};
    slot.state->done = true;
    return false;
}

void Runtime::RunRoutines(bool endOfFrame) {
    using Kind = Routine::WaitKind;
    // Slack for rounding in summed clocks: ten steps of 0.1 in double give 0.9999999999999999,
    // which would hold a one second wait for a frame too long.
    constexpr double kEpsilon = 1e-9;
    inEndOfFramePass_ = endOfFrame;
    bool finished = false;
    // Routines started during the pass are appended beyond count; they have already run to their
    // first wait.
    const std::size_t count = routines_.size();
    for (std::size_t i = 0; i < count; ++i) {
        RoutineSlot& slot = *routines_[i];
        // It ended inside StartRoutine, before ever waiting, and only needs recycling.
        if (!slot.handle) {
            finished = true;
            continue;
        }
        if (slot.state->stopRequested || !slot.ownerAnchor->alive) {
            slot.handle.destroy();
            slot.handle = {};
            slot.state->done = true;
            finished = true;
            continue;
        }
        const auto& p = slot.handle.promise();
        bool ready = false;
        if (endOfFrame) {
            ready = p.wait == Kind::EndOfFrame && frameCount_ >= p.untilFrame;
        } else if (frameCount_ > p.startedFrame) {
            // Reached only for waits recorded in an earlier frame, so even a wait of 0 seconds
            // lasts until the next one.
            switch (p.wait) {
            case Kind::None:
                ready = true;
                break;
            case Kind::Frames:
                ready = frameCount_ >= p.untilFrame;
                break;
            case Kind::ScaledTime:
                ready = gameTime_ + kEpsilon >= p.untilTime;
                break;
            case Kind::RealTime:
                ready = realTime_ + kEpsilon >= p.untilTime;
                break;
            case Kind::Condition:
                ready = !p.condition || p.condition();
                break;
            // A stopped child is marked done too, so its parent goes on. The child stands later in
            // routines_ than the parent, which therefore notices its end in the next frame.
            case Kind::Child:
                ready = !p.child || p.child->done;
                break;
            case Kind::EndOfFrame:
                break;
            }
        }
        if (ready && !Resume(slot))
            finished = true;
    }
    inEndOfFramePass_ = false;
    if (finished)
        RecycleFinishedRoutines();
}

void Runtime::RecycleFinishedRoutines() {
    // Swaps live routines down over finished ones and keeps their order. With A and C done, A B C
    // D becomes B D C A with kept at 2, and the last two become spares.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < routines_.size(); ++i) {
        if (routines_[i]->handle) {
            if (kept != i)
                std::swap(routines_[kept], routines_[i]);
            ++kept;
        }
    }
    for (std::size_t i = kept; i < routines_.size(); ++i) {
        routines_[i]->ownerAnchor.reset();
        routines_[i]->owner = nullptr;
        spareSlots_.push_back(std::move(routines_[i]));
    }
    routines_.resize(kept);
}

// Coroutine frames come from a small free list per size class: routines start and end all
// through play (blinks, countdowns, fades) and would otherwise allocate every time.
namespace {
constexpr std::size_t kFrameClass = 64;
constexpr std::size_t kPooledClasses = 16; // frames up to 1 KiB are pooled
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPoolFrames = false; // let the sanitizer see every frame's lifetime
#else
constexpr bool kPoolFrames = true;
#endif
struct FramePool {
    // free[n] holds blocks of (n + 1) * 64 bytes.
    std::vector<void*> free[kPooledClasses];
};
// Routines live on the main thread only. The pool is never destroyed, so a frame released
// during the program's own teardown still has somewhere to go.
FramePool& Frames() {
    static FramePool* pool = new FramePool;
    return *pool;
}
} // namespace

void* Routine::promise_type::operator new(std::size_t size) {
    // Rounded up to whole classes: 100 bytes is class 2, a block of 128 kept in free[1].
    const std::size_t cls = (size + kFrameClass - 1) / kFrameClass;
    if (!kPoolFrames || cls == 0 || cls > kPooledClasses)
        return ::operator new(size);
    auto& list = Frames().free[cls - 1];
    if (!list.empty()) {
        void* p = list.back();
        list.pop_back();
        return p;
    }
    // Allocates the full class size, not just size, so the block fits any later frame of its
    // class.
    return ::operator new(cls* kFrameClass);
}

void Routine::promise_type::operator delete(void* p, std::size_t size) {
    // Must stay the same arithmetic and test as in operator new, or a block would go to a list of
    // another size.
    const std::size_t cls = (size + kFrameClass - 1) / kFrameClass;
    if (!kPoolFrames || cls == 0 || cls > kPooledClasses) {
        ::operator delete(p);
        return;
    }
    Frames().free[cls - 1].push_back(p);
}

// Awaiting inside a routine: record the wait in the promise; the runtime checks it.
std::suspend_always Routine::promise_type::await_transform(WaitFrames w) {
    const Runtime& rt = Runtime::Current();
    wait = WaitKind::Frames;
    startedFrame = rt.FrameCount();
    // A wait of 3 recorded in frame 10 ends in frame 13; zero or less counts as 1.
    untilFrame = rt.FrameCount() + std::max(1, w.frames);
    return {};
}
std::suspend_always Routine::promise_type::await_transform(WaitEndOfFrame) {
    const Runtime& rt = Runtime::Current();
    wait = WaitKind::EndOfFrame;
    startedFrame = rt.FrameCount();
    // Asked for during the end-of-frame pass, the wait aims at the next frame's pass; asked for
    // earlier, at this frame's.
    untilFrame = rt.FrameCount() + (rt.inEndOfFramePass_ ? 1 : 0);
    return {};
}
std::suspend_always Routine::promise_type::await_transform(WaitSeconds w) {
    const Runtime& rt = Runtime::Current();
    wait = WaitKind::ScaledTime;
    startedFrame = rt.FrameCount();
    // Measured on the game clock, so the wait stretches with the time scale and stands still at 0.
    untilTime = rt.GameTime() + std::max(0.0f, w.seconds);
    return {};
}
std::suspend_always Routine::promise_type::await_transform(WaitRealSeconds w) {
    const Runtime& rt = Runtime::Current();
    wait = WaitKind::RealTime;
    startedFrame = rt.FrameCount();
    untilTime = rt.RealTime() + std::max(0.0f, w.seconds);
    return {};
}
std::suspend_always Routine::promise_type::await_transform(WaitUntil w) {
    wait = WaitKind::Condition;
    startedFrame = Runtime::Current().FrameCount();
    // Not tried here: RunRoutines first calls it in the next frame, then once a frame until it
    // holds.
    condition = std::move(w.condition);
    return {};
}
std::suspend_always Routine::promise_type::await_transform(Routine childRoutine) {
    Runtime& rt = Runtime::Current();
    wait = WaitKind::Child;
    startedFrame = rt.FrameCount();
    // The child belongs to the same owner, so stopping the owner's routines stops both.
    RoutineHandle h = owner ? rt.StartRoutine(*owner, std::move(childRoutine)) : RoutineHandle{};
    // Re-record the wait: the child's start ran other routine code in between.
    wait = WaitKind::Child;
    startedFrame = rt.FrameCount();
    // A child that finished at once leaves null, which RunRoutines takes as done.
    child = h.IsDone() ? nullptr : h.SharedState();
    return {};
}

// --- application and layers ---

void Runtime::SetFocus(bool hasFocus) {
    // Delivery waits for the next Step and passes the latest value, so losing and regaining focus
    // in between gives a single call.
    if (hasFocus == hasFocus_)
        return;
    hasFocus_ = hasFocus;
    focusPending_ = true;
}

int Runtime::LayerFromName(std::string_view name) const {
    for (std::size_t i = 0; i < layers_.size(); ++i)
        if (layers_[i] == name)
            return static_cast<int>(i);
    return -1;
}

std::string_view Runtime::LayerName(int layer) const {
    if (layer < 0 || static_cast<std::size_t>(layer) >= layers_.size())
        return {};
    return layers_[static_cast<std::size_t>(layer)];
}

int Runtime::DefineLayer(std::string_view name) {
    if (int existing = LayerFromName(name); existing >= 0)
        return existing;
    // Default counts too, so indexes run from 0 to 31.
    if (layers_.size() >= 32) {
        Log("Too many layers: " + std::string(name) + " not defined");
        return -1;
    }
    layers_.emplace_back(name);
    return static_cast<int>(layers_.size() - 1);
}

void Runtime::RegisterFrameSystem(FrameSystem& system) {
    // Registering twice has no effect, so a system is not advanced twice in a frame.
    if (std::find(systems_.begin(), systems_.end(), &system) == systems_.end())
        systems_.push_back(&system);
}

void Runtime::UnregisterFrameSystem(FrameSystem& system) {
    for (auto& s : systems_)
        if (s == &system) {
            // Nulled, not erased, because Step may be walking the list.
            s = nullptr;
            systemsHaveHoles_ = true;
        }
}

} // namespace dl
