// The runtime's lifecycle, frame order, destruction and references.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/BoxTrigger.h"
#include "platform/HeadlessDriver.h"
#include "platform/Log.h"
#include "platform/Runtime.h"
#include "platform/StateMachine.h"

namespace dl {
namespace {

// Journal of the running test. It is global because the hooks, local components and routines that
// write to it have no access to the fixture. Null between tests, when notes are dropped.
std::vector<std::string>* g_journal = nullptr;
void Note(const std::string& s) {
    if (g_journal)
        g_journal->push_back(s);
}

// Writes each hook it receives into the journal as "tag.Hook", so a test can compare the exact
// order of calls across objects. With frames false it does not ask for frame updates, which keeps
// Update lines out of tests that are about other hooks.
class Recorder : public Component {
public:
    explicit Recorder(std::string tag, bool frames = true) : tag_(std::move(tag)) {
        if (frames)
            WantFrameUpdates();
    }
    std::string tag_;

protected:
    void Awake() override { Note(tag_ + ".Awake"); }
    void OnEnable() override { Note(tag_ + ".OnEnable"); }
    void Start() override { Note(tag_ + ".Start"); }
    void Update() override { Note(tag_ + ".Update"); }
    void OnDisable() override { Note(tag_ + ".OnDisable"); }
    void OnDestroy() override { Note(tag_ + ".OnDestroy"); }
    void OnTriggerEnter(BoxTrigger& other) override {
        // Names the other object too: "ship.Enter:Rock" means that ship was told about Rock.
        Note(tag_ + ".Enter:" + other.Owner().Name());
    }
    void OnApplicationFocus(bool focus) override { Note(tag_ + ".Focus:" + (focus ? "1" : "0")); }
    void OnGUIKey(const KeyEvent&) override { Note(tag_ + ".Key"); }
};

class RuntimeTest : public ::testing::Test {
protected:
    void SetUp() override { g_journal = &journal; }
    // The journal is declared after the runtime and so is destroyed before it. Clearing the
    // pointer here keeps a hook that runs while the runtime is torn down from writing into a dead
    // vector.
    void TearDown() override { g_journal = nullptr; }
    Runtime rt;
    // Each Step is a frame of 0.1 s, the unit behind the frame counts in the timing tests below.
    HeadlessDriver driver{rt, 0.1f};
    std::vector<std::string> journal;
    LogCapture log;
};

TEST_F(RuntimeTest, TemplateTreeIsCompleteBeforeAwakeAndStartsNextFrame) {
    auto tmpl = MakeTemplate("Row",
                             [](SceneObject& root) {
                                 root.AddComponent<Recorder>("root");
                                 auto& child = root.GetRuntime().CreateObject("Child", &root);
                                 child.AddComponent<Recorder>("child");
                             },
                             {0, 0, 90});
    SceneObject& parent = rt.CreateObject("Parent");
    parent.localPosition = {0, 0, 5};
    SceneObject& row = rt.Instantiate(tmpl, &parent, {1, 2, 30});
    // Awake and OnEnable come as a pair for each component, the root's pair before the child's. No
    // frame has run yet, so there is no Start.
    EXPECT_EQ(
        (std::vector<std::string>{"root.Awake", "root.OnEnable", "child.Awake", "child.OnEnable"}),
        journal);
    EXPECT_EQ(row.Parent(), &parent);
    // The position given to Instantiate is in world space. With the parent at z 5, the row's local
    // z has to be 25 for it to stand at 30.
    EXPECT_EQ(row.Position(), (Vec3{1, 2, 30}));
    EXPECT_NEAR(row.EulerAngles().z, 90.0f, 1e-3f);
    journal.clear();
    driver.Step();
    // All Starts come before the first Update, and both happen within the same frame.
    EXPECT_EQ(
        (std::vector<std::string>{"root.Start", "child.Start", "root.Update", "child.Update"}),
        journal);
}

TEST_F(RuntimeTest, DestroyIsDeferredToTheEndOfTheFrameAndReferencesReadAbsent) {
    SceneObject& a = rt.CreateObject("A");
    auto& rec = a.AddComponent<Recorder>("a");
    rt.CreateObject("Child", &a).AddComponent<Recorder>("c", false);
    Ref<SceneObject> ref(a);
    Ref<Recorder> compRef(rec);
    // Gets Start out of the way, so the journal below holds only the frame of the destruction.
    driver.Step();
    journal.clear();
    rt.Destroy(a);
    rt.Destroy(a); // twice is harmless
    // Destroy only marks the object. The reference stays good until the end of the frame, so code
    // later in the same frame can still use it.
    EXPECT_TRUE(ref);
    EXPECT_TRUE(a.IsDestroyPending());
    driver.Step(); // still updated during this frame, gone at its end
    EXPECT_FALSE(ref);
    EXPECT_FALSE(compRef);
    EXPECT_EQ(ref.Get(), nullptr);
    // The whole tree is disabled first and destroyed after that, parent before child in both
    // passes. The child has no Update because it did not ask for frames.
    EXPECT_EQ((std::vector<std::string>{"a.Update", "a.OnDisable", "c.OnDisable", "a.OnDestroy",
                                        "c.OnDestroy"}),
              journal);
    EXPECT_EQ(rt.ObjectCount(), 0u);
    EXPECT_TRUE(rt.Roots().empty());
}

TEST_F(RuntimeTest, ActivationDeliversEnableAndDisableThroughTheHierarchy) {
    SceneObject& parent = rt.CreateObject("P");
    SceneObject& child = rt.CreateObject("C", &parent);
    parent.SetActive(false);
    child.AddComponent<Recorder>("c", false); // inactive: no Awake yet
    EXPECT_TRUE(journal.empty());
    EXPECT_FALSE(child.ActiveInHierarchy());
    parent.SetActive(true);
    // The first activation wakes the component that was added while its parent was off, and then
    // enables it.
    EXPECT_EQ((std::vector<std::string>{"c.Awake", "c.OnEnable"}), journal);
    journal.clear();
    child.SetActive(false);
    parent.SetActive(false); // child already inactive: nothing more
    EXPECT_EQ((std::vector<std::string>{"c.OnDisable"}), journal);
}

TEST_F(RuntimeTest, ActivationInsideAConstructionBlockStillEnablesAwakeComponents) {
    SceneObject& screen = rt.CreateObject("Screen");
    screen.AddComponent<Recorder>("screen", false);
    // Screen has been awake before this, which is what sets it apart from Later, whose component
    // is added while its object is off.
    screen.SetActive(false);
    SceneObject& later = rt.CreateObject("Later");
    later.SetActive(false);
    later.AddComponent<Recorder>("later", false); // asleep: it has never been active
    journal.clear();
    {
        // While this object lives, components that have not yet been awake are held back. The
        // inner braces matter: its destructor releases them, so the check inside sees the journal
        // before and the one after sees it complete.
        Runtime::Construction building(rt);
        screen.SetActive(true); // awake already: enabled at once
        later.SetActive(true);  // wakes when the block closes
        rt.CreateObject("New").AddComponent<Recorder>("new", false);
        EXPECT_EQ((std::vector<std::string>{"screen.OnEnable"}), journal);
    }
    // The held components wake in the order in which they became due: Later was activated before
    // New was created.
    EXPECT_EQ((std::vector<std::string>{"screen.OnEnable", "later.Awake", "later.OnEnable",
                                        "new.Awake", "new.OnEnable"}),
              journal);
}

TEST_F(RuntimeTest, OneFrameRunsInTheDocumentedOrder) {
    struct Orderer : Component {
        Orderer() { WantFrameUpdates(); }
        void Start() override {
            // The lambda captures nothing, so the routine does not depend on the temporary lambda,
            // which is gone by the time it resumes. The loop has no end of its own; it stops with
            // its owner.
            StartRoutine([]() -> Routine {
                for (;;) {
                    co_await WaitFrames{1};
                    Note("routine");
                    co_await WaitEndOfFrame{};
                    Note("endOfFrame");
                }
            }());
        }
        void Update() override {
            Note("update");
            // Posted work waits for the next frame. The "completion" in the expected list was
            // posted by the Update of the first step; the one posted in the second step is not
            // reached.
            GetRuntime().Post([] { Note("completion"); });
        }
        Runtime& GetRuntime() { return Owner().GetRuntime(); }
        void OnApplicationFocus(bool) override { Note("focus"); }
        void OnGUIKey(const KeyEvent&) override { Note("key"); }
        void OnTriggerEnter(BoxTrigger&) override { Note("contact"); }
        void OnDestroy() override { Note("destroy"); }
    };
    SceneObject& o = rt.CreateObject("O");
    o.AddComponent<Orderer>();
    o.AddComponent<BoxTrigger>();
    rt.CreateObject("Other").AddComponent<BoxTrigger>();
    driver.Step(); // Start; the routine waits for the next frame
    journal.clear();
    rt.SetFocus(false);
    driver.PressKey(Key::Escape);
    rt.Destroy(o);
    driver.Step();
    // One entry per phase. The routine's frame wait resumes after Update, its second wait after
    // that, and the destruction requested before the step comes last.
    EXPECT_EQ((std::vector<std::string>{"focus", "key", "completion", "update", "routine",
                                        "endOfFrame", "destroy"}),
              journal);
}

TEST_F(RuntimeTest, AThrowingHookIsLoggedAndTheFrameGoesOn) {
    struct Thrower : Component {
        Thrower() { WantFrameUpdates(); }
        void Update() override { throw std::runtime_error("boom"); }
    };
    // Created before Good, so that the exception is thrown with another Update still to come.
    rt.CreateObject("Bad").AddComponent<Thrower>();
    rt.CreateObject("Good").AddComponent<Recorder>("good");
    driver.Step();
    // The log names the hook and the object, which is all that tells a reader where the exception
    // came from.
    EXPECT_TRUE(log.Contains("Exception in Update of Bad: boom"));
    EXPECT_NE(std::find(journal.begin(), journal.end(), "good.Update"), journal.end());
}

TEST_F(RuntimeTest, CopyRebuildsFromTheTemplateWithTheOriginalsState) {
    auto tmpl = MakeTemplate("Model", [](SceneObject& root) {
        root.GetRuntime().CreateObject("Part", &root).AddComponent<BoxTrigger>();
    });
    SceneObject& original = rt.Instantiate(tmpl, nullptr, {3, 0, 0});
    original.localScale = {2, 2, 2};
    // The scale and this flag were changed after the recipe ran. A copy that only ran the recipe
    // again would miss both.
    original.Child(0)->SetActive(false);
    SceneObject& holder = rt.CreateObject("Holder");
    SceneObject& copy = rt.Copy(original, &holder);
    EXPECT_EQ(copy.Parent(), &holder);
    EXPECT_EQ(copy.localScale, (Vec3{2, 2, 2}));
    ASSERT_EQ(copy.ChildCount(), 1u);
    EXPECT_FALSE(copy.Child(0)->ActiveSelf());
    EXPECT_NE(copy.Child(0)->GetComponent<BoxTrigger>(), nullptr);
    // The copy counts as an instance of the same template, so it can be told apart and copied like
    // the original.
    EXPECT_EQ(copy.Origin(), tmpl);
}

TEST_F(RuntimeTest, WorldAndLocalTransformsAgree) {
    SceneObject& parent = rt.CreateObject("P");
    parent.localPosition = {10, 0, 0};
    parent.localEulerAngles = {0, 0, 90};
    parent.localScale = {2, 2, 2};
    SceneObject& child = rt.CreateObject("C", &parent);
    child.localPosition = {1, 0, 0};
    // The child's local (1, 0, 0) is scaled by 2 to (2, 0, 0), turned by 90 degrees to (0, 2, 0),
    // then moved by the parent to (10, 2, 0).
    const Vec3 p = child.Position();
    EXPECT_NEAR(p.x, 10.0f, 1e-4f);
    EXPECT_NEAR(p.y, 2.0f, 1e-4f);
    // To stay in place, the child has to take over what the parent gave it: its own scale becomes
    // 2 and its own angle 90.
    child.SetParent(nullptr); // keeps its world place
    EXPECT_NEAR(child.Position().y, 2.0f, 1e-4f);
    EXPECT_NEAR(child.LossyScale().x, 2.0f, 1e-4f);
    EXPECT_NEAR(child.EulerAngles().z, 90.0f, 1e-3f);
    EXPECT_EQ(parent.Find("C"), nullptr);
    // With false, the local values are kept as they are, so the child may jump in world space.
    child.SetParent(&parent, false);
    EXPECT_EQ(parent.Find("C"), &child);
}

TEST_F(RuntimeTest, SceneChangeKeepsOnlySurvivors) {
    SceneObject& keep = rt.CreateObject("Keep");
    keep.SurviveSceneChange();
    rt.CreateObject("Child", &keep);
    rt.CreateObject("Go");
    rt.ChangeScene();
    // No step in between: unlike Destroy, a scene change has removed the objects when the call
    // returns.
    ASSERT_EQ(rt.Roots().size(), 1u);
    EXPECT_EQ(rt.Roots()[0]->Name(), "Keep");
    // The child was not marked itself; it survives through its parent and can still be found by
    // name.
    EXPECT_EQ(rt.FindObject("Child"), keep.Child(0));
}

// --- routines ---

TEST_F(RuntimeTest, RealTimeWaitsRunWhileTheGameIsFrozenAndScaledOnesDoNot) {
    SceneObject& o = rt.CreateObject("O");
    int real = 0, scaled = 0;
    // The counter comes in as a parameter and not as a capture. A capture would live in the
    // temporary lambda, which is destroyed before the routine resumes; the parameter refers to the
    // test's own variable.
    o.StartRoutine([](int& n) -> Routine {
        co_await WaitRealSeconds{0.5f};
        n = 1;
    }(real));
    o.StartRoutine([](int& n) -> Routine {
        co_await WaitSeconds{0.5f};
        n = 1;
    }(scaled));
    // Scaled time now stands still, while frames and real time go on at 0.1 s a step.
    rt.SetTimeScale(0);
    driver.Run(4);
    EXPECT_EQ(real, 0); // 0.4 s
    driver.Step();
    EXPECT_EQ(real, 1); // 0.5 s of real time
    driver.Run(20);
    EXPECT_EQ(scaled, 0);
    rt.SetTimeScale(1);
    // The 25 frozen frames counted for nothing, so the scaled wait begins from zero: 0.4 s is not
    // enough, and the fifth step completes it.
    driver.Run(4);
    EXPECT_EQ(scaled, 0);
    driver.Step();
    EXPECT_EQ(scaled, 1);
}

TEST_F(RuntimeTest, RoutinesStopWithTheirOwnerAndByHandle) {
    SceneObject& o = rt.CreateObject("O");
    int ticks = 0;
    auto counter = [](int& n) -> Routine {
        for (;;) {
            ++n;
            co_await WaitFrames{1};
        }
    };
    RoutineHandle h = o.StartRoutine(counter(ticks));
    EXPECT_EQ(ticks, 1); // runs at once up to its first wait
    // One count at the start and one for each of the two frames makes 3.
    driver.Run(2);
    EXPECT_EQ(ticks, 3);
    rt.Destroy(o);
    driver.Run(3); // the object lives to the end of the frame, so one more step runs
    EXPECT_EQ(ticks, 4);
    EXPECT_TRUE(h.IsDone());

    SceneObject& p = rt.CreateObject("P");
    int other = 0;
    RoutineHandle h2 = p.StartRoutine(counter(other));
    // Stopped while it waits for its first frame, so the count stays at the 1 from the immediate
    // run.
    h2.Stop();
    driver.Run(2);
    EXPECT_EQ(other, 1);
    EXPECT_TRUE(h2.IsDone());
    // Both ways of ending a routine must also take it off the runtime's list, or finished routines
    // would pile up.
    EXPECT_EQ(rt.RoutineCount(), 0u);
}

TEST_F(RuntimeTest, RoutinesAwaitOperationsChildrenAndConditions) {
    SceneObject& o = rt.CreateObject("O");
    Completer<int> completer;
    std::vector<std::string> steps;
    auto child = [](std::vector<std::string>& s) -> Routine {
        co_await WaitFrames{2};
        s.push_back("child");
    };
    // This one does capture, by reference, and may: the lambda is a named local that outlives the
    // routine, and so is the child it refers to.
    auto parent = [&](std::vector<std::string>& s, Operation<int> op) -> Routine {
        co_await op;
        s.push_back("result " + std::to_string(op.Result()));
        co_await child(s);
        s.push_back("after child");
    };
    o.StartRoutine(parent(steps, completer.GetOperation()));
    // Frames alone do not move the routine on; only the completion does.
    driver.Run(3);
    EXPECT_TRUE(steps.empty());
    rt.Post([&] { completer.Complete(7); }); // as a service thread would
    // The posted completion and the routine's resumption fall into the same frame. The child then
    // starts at once and waits for two frames.
    driver.Run(1);
    EXPECT_EQ(steps, (std::vector<std::string>{"result 7"}));
    driver.Run(3);
    // Awaiting a child routine holds the parent back until the child has ended.
    EXPECT_EQ(steps, (std::vector<std::string>{"result 7", "child", "after child"}));
}

TEST_F(RuntimeTest, AFailingRoutineIsLoggedAndEnds) {
    SceneObject& o = rt.CreateObject("O");
    RoutineHandle h = o.StartRoutine([]() -> Routine {
        // The wait puts the throw inside a later frame, so it is the runtime that has to catch it
        // and not the caller of StartRoutine.
        co_await WaitFrames{1};
        throw std::runtime_error("bad step");
    }());
    driver.Run(2);
    EXPECT_TRUE(h.IsDone());
    EXPECT_TRUE(log.Contains("A routine failed: bad step"));
}

// --- triggers ---

TEST_F(RuntimeTest, ContactBeginsOnceAndAgainOnlyAfterSeparating) {
    SceneObject& ship = rt.CreateObject("Ship");
    ship.AddComponent<BoxTrigger>(Vec3{}, Vec3{1, 1, 1});
    ship.AddComponent<Recorder>("ship", false);
    SceneObject& rock = rt.CreateObject("Rock");
    rock.AddComponent<BoxTrigger>(Vec3{}, Vec3{1, 1, 1});
    rock.localPosition = {0, 0, 5};
    // With the rock at z 5 the boxes are apart. This frame gets the Start calls out of the journal
    // before counting.
    driver.Step();
    journal.clear();
    struct Case {
        float z;
        // Running total of contacts so far, not the number for this step. Both boxes are 1 deep,
        // so they overlap while the distance along z is below 1: 0.9 begins the contact, 0.5 and 0
        // continue it, -3 ends it and 0.2 begins a second.
        int enters;
    };
    // Approach, overlap for three frames, leave, come back.
    const Case cases[] = {{2, 0}, {0.9f, 1}, {0.5f, 1}, {0, 1}, {-3, 1}, {0.2f, 2}};
    for (const auto& c : cases) {
        rock.localPosition.z = c.z;
        driver.Step();
        EXPECT_EQ(std::count(journal.begin(), journal.end(), "ship.Enter:Rock"), c.enters)
            << "rock at z " << c.z;
    }
}

TEST_F(RuntimeTest, RotatedBoxesUseTheirTrueShape) {
    auto& a = rt.CreateObject("A").AddComponent<BoxTrigger>(Vec3{}, Vec3{4, 0.2f, 1});
    auto& b = rt.CreateObject("B").AddComponent<BoxTrigger>(Vec3{}, Vec3{0.2f, 0.2f, 1});
    b.Owner().localPosition = {1.5f, 1.5f, 0};
    // Lying flat, the bar covers y from -0.1 to 0.1, while B starts at y 1.4.
    EXPECT_FALSE(BoxTrigger::Overlap(a.ComputeWorldBox(), b.ComputeWorldBox()));
    a.Owner().localEulerAngles = {0, 0, 45}; // the bar now points at B
    // At 45 degrees the bar reaches 2 along its length. B's centre is about 2.12 away, but its
    // nearest corner is only 1.98 away, so they just meet.
    EXPECT_TRUE(BoxTrigger::Overlap(a.ComputeWorldBox(), b.ComputeWorldBox()));
    a.SetEnabled(false);
    b.Owner().AddComponent<Recorder>("b", false);
    driver.Step();
    // A disabled box makes no contacts, even while the shapes overlap.
    EXPECT_EQ(std::find(journal.begin(), journal.end(), "b.Enter:A"), journal.end());
    a.SetEnabled(true); // switched back on while overlapping: the contact begins now
    driver.Step();
    EXPECT_NE(std::find(journal.begin(), journal.end(), "b.Enter:A"), journal.end());
}

// A turned box's angle is worked out only when another box meets it along z: the contact must
// still begin exactly where the turn reaches, and begin again after the turn took it away.
TEST_F(RuntimeTest, ATurnedBoxTouchesOnlyWhereItsTurnReaches) {
    SceneObject& bar = rt.CreateObject("Bar");
    bar.AddComponent<BoxTrigger>(Vec3{}, Vec3{4, 0.2f, 1});
    SceneObject& stone = rt.CreateObject("Stone");
    stone.AddComponent<BoxTrigger>(Vec3{}, Vec3{0.2f, 0.2f, 1});
    stone.AddComponent<Recorder>("stone", false);
    stone.localPosition = {1.5f, 1.5f, 0};
    driver.Step();
    journal.clear();
    const struct {
        float turn;
        // Running total again. At 50 degrees the bar reaches only to x 1.36, short of the stone's
        // edge at 1.4, so that step begins no new contact. At -45 the bar points well away, and
        // the return to 45 begins the second.
        int enters;
    } cases[] = {{0, 0}, {45, 1}, {50, 1}, {-45, 1}, {45, 2}};
    for (const auto& c : cases) {
        bar.localEulerAngles.z = c.turn;
        driver.Step();
        EXPECT_EQ(std::count(journal.begin(), journal.end(), "stone.Enter:Bar"), c.enters)
            << "bar turned " << c.turn;
    }
}

// A box keeps what its rotation and scale gave while only positions change: every other change
// up the chain, or to the box, must still reach it.
TEST_F(RuntimeTest, AWorldBoxFollowsEveryChangeUpItsChain) {
    SceneObject& track = rt.CreateObject("Track");
    SceneObject& row = rt.CreateObject("Row", &track);
    auto& box = row.AddComponent<BoxTrigger>(Vec3{1, 0, 0}, Vec3{2, 1, 1});
    // The changes add up: each case starts from the state the one before it left, so their order
    // is part of the expected numbers. The expected values are the box's world centre, its half
    // sizes along x and y, and the sine of its angle.
    struct Case {
        const char* change;
        // A plain function pointer is enough because the lambdas capture nothing; the three
        // objects are handed in.
        void (*apply)(SceneObject& track, SceneObject& row, BoxTrigger& box);
        Vec3 center;
        float halfX, halfY, sinA;
    };
    const Case cases[] = {
        {"row moves",
         [](SceneObject&, SceneObject& r, BoxTrigger&) { r.localPosition.z = 5; },
         {1, 0, 5},
         1,
         0.5f,
         0},
        {"track moves",
         [](SceneObject& t, SceneObject&, BoxTrigger&) { t.localPosition.x = 3; },
         {4, 0, 5},
         1,
         0.5f,
         0},
        {"track turns",
         [](SceneObject& t, SceneObject&, BoxTrigger&) { t.localEulerAngles.z = 90; },
         {3, 1, 5},
         1,
         0.5f,
         1},
        {"track grows",
         [](SceneObject& t, SceneObject&, BoxTrigger&) {
             // Scaling works on everything below the track: the box's offset from it grows from
             // (0, 1, 5) to (0, 2, 10), and the track's own x of 3 is added after that.
             t.localScale = {2, 2, 2};
         },
         {3, 2, 10},
         2,
         1,
         1},
        {"row turns back",
         [](SceneObject&, SceneObject& r, BoxTrigger&) { r.localEulerAngles.z = -90; },
         {5, 0, 10},
         2,
         1,
         0},
        {"box grows",
         [](SceneObject&, SceneObject&, BoxTrigger& b) {
             // Half of the size 4, times the track's scale of 2, gives 4. The centre does not
             // depend on the size.
             b.size = {4, 1, 1};
         },
         {5, 0, 10},
         4,
         1,
         0},
        {"row leaves the track",
         [](SceneObject&, SceneObject& r, BoxTrigger&) { r.SetParent(nullptr, false); },
         {0, -1, 5},
         2,
         0.5f,
         -1},
    };
    for (const Case& c : cases) {
        (void)box.ComputeWorldBox(); // what was true before the change
        // The box was computed just before this, so a value it kept from then and failed to renew
        // would show up in the checks below.
        c.apply(track, row, box);
        const BoxTrigger::WorldBox w = box.ComputeWorldBox();
        EXPECT_NEAR(w.center.x, c.center.x, 1e-4f) << c.change;
        EXPECT_NEAR(w.center.y, c.center.y, 1e-4f) << c.change;
        EXPECT_NEAR(w.center.z, c.center.z, 1e-4f) << c.change;
        EXPECT_NEAR(w.halfX, c.halfX, 1e-4f) << c.change;
        EXPECT_NEAR(w.halfY, c.halfY, 1e-4f) << c.change;
        // The sign matters: after leaving the track, only the row's own -90 degrees is left, and
        // the sine goes from 0 to -1.
        EXPECT_NEAR(w.sinA, c.sinA, 1e-4f) << c.change;
    }
}

// A box on a turned or scaled object under unturned parents (the banking ship, a turning row)
// is built from the object's own fields: it must agree bit for bit with the object's full
// world transform, through every change and back.
TEST_F(RuntimeTest, ATurnedBoxAgreesWithTheFullTransform) {
    SceneObject& track = rt.CreateObject("Track");
    SceneObject& row = rt.CreateObject("Row", &track);
    // An offset centre and uneven sizes make a mistake in rotation or scale visible in the
    // results.
    auto& box = row.AddComponent<BoxTrigger>(Vec3{0.5f, 0, 0.25f}, Vec3{1.5f, 0.3f, 0.3f});
    track.localPosition = {0.25f, 0, 7};
    row.localPosition = {-1, 0.5f, 3};
    // As above, the changes add up from case to case. There are no expected numbers here: they are
    // worked out from the row's transform after each change.
    struct Case {
        const char* change;
        void (*apply)(SceneObject& track, SceneObject& row, BoxTrigger& box);
    };
    const Case cases[] = {
        {"row banks",
         [](SceneObject&, SceneObject& r, BoxTrigger&) {
             // The turn about y tips the box's x axis out of the xy plane, so its flat part is
             // shorter than 1 and has to be brought back to length below.
             r.localEulerAngles = {0, 12, -7};
         }},
        {"row moves", [](SceneObject&, SceneObject& r, BoxTrigger&) { r.localPosition.x = 0.3f; }},
        {"row turns on",
         [](SceneObject&, SceneObject& r, BoxTrigger&) { r.localEulerAngles.z = 33; }},
        {"row grows",
         [](SceneObject&, SceneObject& r, BoxTrigger&) {
             r.localScale = {2, 1, 0.5f};
         }},
        {"box grows", [](SceneObject&, SceneObject&, BoxTrigger& b) { b.size.x = 3; }},
        {"track moves", [](SceneObject& t, SceneObject&, BoxTrigger&) { t.localPosition.z = 2; }},
        {"track turns",
         [](SceneObject& t, SceneObject&, BoxTrigger&) { t.localEulerAngles.z = 20; }},
        {"track turns back",
         [](SceneObject& t, SceneObject&, BoxTrigger&) { t.localEulerAngles.z = 0; }},
        {"row straightens",
         [](SceneObject&, SceneObject& r, BoxTrigger&) {
             r.localEulerAngles = {};
             r.localScale = Vec3::One();
         }},
        {"row leaves the track",
         [](SceneObject&, SceneObject& r, BoxTrigger&) {
             // With false, the row keeps its local values, so its world place changes as the track
             // drops out.
             r.SetParent(nullptr, false);
             r.localEulerAngles.y = 40;
         }},
    };
    for (const Case& c : cases) {
        (void)box.ComputeWorldBox(); // what was true before the change
        c.apply(track, row, box);
        const BoxTrigger::WorldBox w = box.ComputeWorldBox();
        const Vec3 center = row.TransformPoint(box.center);
        const Vec3 axis = row.Rotation().Rotate({1, 0, 0});
        // The box's angle is that of its x axis seen in the xy plane. Dividing by this length
        // turns the flat part into a cosine and a sine. No case turns the row by 90 degrees about
        // y, where the length would be zero.
        const float len = std::sqrt(axis.x * axis.x + axis.y * axis.y);
        const Vec3 scale = row.LossyScale();
        // Exact comparison on purpose. Even a reordering of the float operations on one side,
        // harmless in itself, can change the last bit and fail here.
        EXPECT_EQ(w.center, center) << c.change;
        EXPECT_EQ(w.cosA, axis.x / len) << c.change;
        EXPECT_EQ(w.sinA, axis.y / len) << c.change;
        // A half size is a length, so the sign of a scale is dropped.
        EXPECT_EQ(w.halfX, std::fabs(box.size.x * scale.x) * 0.5f) << c.change;
        EXPECT_EQ(w.halfY, std::fabs(box.size.y * scale.y) * 0.5f) << c.change;
        EXPECT_EQ(w.halfZ, std::fabs(box.size.z * scale.z) * 0.5f) << c.change;
    }
}

// --- state machine ---

std::shared_ptr<const StateMachineGraph> MenuGraph() {
    // A small menu: the "InGame" trigger leads from MainMenu to InGame, "Back" leads to MainMenu,
    // and the "Is On" boolean leads from InGame to On. Each call builds a new graph.
    auto g = std::make_shared<StateMachineGraph>();
    g->triggers = {"InGame", "Back"};
    g->bools = {{"Is On", false}};
    StateMachineGraph::Layer layer{"Base", "MainMenu", {"MainMenu", "InGame", "On"}, {}};
    // The last value is the length of the transition in seconds. The 0 in the other two makes them
    // complete in the step that takes them.
    layer.transitions.push_back({"MainMenu", "InGame", "InGame", {}, 0.5f});
    layer.transitions.push_back({"", "MainMenu", "Back", {}, 0});
    layer.transitions.push_back({"InGame", "On", "", {{"Is On", true}}, 0});
    g->layers.push_back(layer);
    return g;
}

TEST_F(RuntimeTest, StateMachineConsumesTriggersAndReportsTransitions) {
    SceneObject& o = rt.CreateObject("Menu");
    auto& sm = o.AddComponent<StateMachine>(MenuGraph());
    EXPECT_EQ(sm.CurrentStateName(), "MainMenu");
    sm.SetTrigger("InGame");
    driver.Step(); // takes it: half a second of transition starts
    EXPECT_TRUE(sm.IsInTransition());
    // The trigger is used up when the transition starts, not when it ends.
    EXPECT_FALSE(sm.IsTriggerSet("InGame"));
    // Until the transition is over, the state being left remains the current one.
    EXPECT_EQ(sm.CurrentStateName(), "MainMenu");
    EXPECT_EQ(sm.NextStateName(), "InGame");
    sm.SetTrigger("Back"); // waits: no transition starts while one runs
    // Five frames of 0.1 s finish the half second. "Back" is still set afterwards, so the step
    // that ends a transition does not start the next.
    driver.Run(5);
    EXPECT_FALSE(sm.IsInTransition());
    EXPECT_EQ(sm.CurrentStateName(), "InGame");
    EXPECT_TRUE(sm.IsTriggerSet("Back"));
    driver.Step();
    EXPECT_EQ(sm.CurrentStateName(), "MainMenu");
    EXPECT_FALSE(sm.IsTriggerSet("Back"));
    // A trigger with no transition from here stays set.
    sm.SetTrigger("Back");
    driver.Step();
    EXPECT_TRUE(sm.IsTriggerSet("Back"));
    // Play goes to the state directly, without a transition, and leaves the waiting "Back" set.
    sm.Play("InGame");
    sm.SetBool("Is On", true);
    driver.Step();
    EXPECT_EQ(sm.CurrentStateName(), "MainMenu"); // the waiting "Back" went first
    // "Back" was used up by the last step while the boolean is still true, so this time nothing
    // stands before the way to On.
    sm.Play("InGame");
    driver.Step();
    EXPECT_EQ(sm.CurrentStateName(), "On");
    // An unknown name is logged and otherwise ignored, so a misspelt trigger shows up only in the
    // log.
    sm.SetTrigger("Nope");
    EXPECT_TRUE(log.Contains("State machine: parameter 'Nope' does not exist"));
}

// Set, set again, reset, reset again: the machine must still hear a trigger set afterwards,
// and one reset must not leave it deaf or hearing a trigger no longer set.
TEST_F(RuntimeTest, StateMachineHearsTriggersAfterRepeatedSetsAndResets) {
    auto& sm = rt.CreateObject("Menu").AddComponent<StateMachine>(MenuGraph());
    sm.Play("InGame");
    sm.SetTrigger("Back");
    sm.SetTrigger("Back");
    // A trigger is a flag and not a count: one reset undoes both sets.
    sm.ResetTrigger("Back");
    driver.Step();
    EXPECT_EQ(sm.CurrentStateName(), "InGame") << "a reset trigger is not taken";
    // Resetting a trigger that is already clear must not upset the set that follows.
    sm.ResetTrigger("Back");
    sm.SetTrigger("Back");
    driver.Step();
    EXPECT_EQ(sm.CurrentStateName(), "MainMenu");
    sm.Play("InGame");
    sm.SetTrigger("InGame"); // set, but nothing leaves InGame on it
    sm.SetTrigger("Back");
    driver.Step();
    // "InGame" was set first but has no way out of this state, so it must neither block "Back" nor
    // be used up by it.
    EXPECT_EQ(sm.CurrentStateName(), "MainMenu");
    EXPECT_TRUE(sm.IsTriggerSet("InGame"));
    driver.Step(); // the one still set is taken from here
    EXPECT_TRUE(sm.IsInTransition());
    EXPECT_FALSE(sm.IsTriggerSet("InGame"));
}

// A layer with no way out does not look again every frame: it must still leave at its exit
// time (not a frame before), and at once when a boolean changes after many idle frames.
TEST_F(RuntimeTest, AnIdleStateMachineStillLeavesOnTimeAndOnParameters) {
    auto g = std::make_shared<StateMachineGraph>();
    g->bools = {{"Go", false}};
    StateMachineGraph::Layer layer{"Base", "Intro", {"Intro", "Idle", "Away"}, {}};
    StateMachineGraph::Transition timed{"Intro", "Idle", "", {}, 0};
    // Halfway between the fourth advance (0.4 s) and the fifth (0.5 s), so rounding in the summed
    // tenths cannot move the exit by a frame. It has to be set before push_back, which stores a
    // copy.
    timed.exitTime = 0.45f;
    layer.transitions.push_back(timed);
    layer.transitions.push_back({"Idle", "Away", "", {{"Go", true}}, 0});
    g->layers.push_back(layer);
    auto& sm = rt.CreateObject("Machine").AddComponent<StateMachine>(g);
    for (int frame = 0; frame < 4; ++frame) {
        // Advancing the machine by hand leaves the driver out and fixes the time of each frame.
        sm.Advance(0.1f);
        EXPECT_EQ(sm.CurrentStateName(), "Intro") << "after " << (frame + 1) << " tenths";
    }
    sm.Advance(0.1f); // the exit time is reached now
    EXPECT_EQ(sm.CurrentStateName(), "Idle");
    // Long enough for the layer to settle into not looking, so the change of the boolean has to
    // bring it back.
    for (int frame = 0; frame < 100; ++frame)
        sm.Advance(0.1f);
    EXPECT_EQ(sm.CurrentStateName(), "Idle");
    sm.SetBool("Go", true);
    sm.Advance(0.1f);
    EXPECT_EQ(sm.CurrentStateName(), "Away");
}

TEST_F(RuntimeTest, StateMachineOnRealTimeRunsWhileFrozen) {
    SceneObject& o = rt.CreateObject("Menu");
    auto& sm = o.AddComponent<StateMachine>(MenuGraph());
    auto& frozen = rt.CreateObject("Other").AddComponent<StateMachine>(MenuGraph());
    // The two machines differ only in this flag, so any difference at the end comes from the clock
    // they follow.
    sm.useUnscaledTime = true;
    rt.SetTimeScale(0);
    sm.SetTrigger("InGame");
    frozen.SetTrigger("InGame");
    // 0.7 s of real time, more than the half second that the transition needs.
    driver.Run(7);
    EXPECT_EQ(sm.CurrentStateName(), "InGame");
    // The frozen machine still took its trigger: a time scale of zero stops the progress of a
    // transition, not its start.
    EXPECT_TRUE(frozen.IsInTransition());
}

} // namespace
} // namespace dl
