// Reusable templates: a destroyed instance comes back for the next Instantiate as its recipe
// left it, under a new identity, and only while its shape is the recipe's.
#include <gtest/gtest.h>

#include "platform/Runtime.h"

namespace dl {
namespace {

struct Counter : Component {
    int value = 0;
    int awakes = 0, starts = 0, destroys = 0;
    Ref<SceneObject> seen; // set in Start, as the contract asks
    void Awake() override { ++awakes; }
    void Start() override {
        ++starts;
        seen = Owner();
    }
    void OnDestroy() override { ++destroys; }
};

class ReusableTemplateTest : public ::testing::Test {
protected:
    ReusableTemplateTest() {
        AllowComponentReuse<Counter>();
        piece = MakeReusableTemplate("Piece", [this](SceneObject& root) {
            ++builds;
            root.AddComponent<Counter>().value = 7;
            SceneObject& child = root.GetRuntime().CreateObject("Child", &root);
            child.localPosition = {0, 1, 0};
        });
    }
    SceneObject& Spawn() { return rt.Instantiate(piece, nullptr, {0, 0, 5}); }
    void Kill(SceneObject& o) {
        rt.Destroy(o);
        rt.Step(0.016f);
    }

    Runtime rt;
    TemplateRef piece;
    int builds = 0;
};

TEST_F(ReusableTemplateTest, AComebackIsANewObjectAsTheRecipeLeftIt) {
    SceneObject& first = Spawn();
    rt.Step(0.016f);
    Counter* c = first.GetComponent<Counter>();
    ASSERT_NE(c, nullptr);
    c->value = 99;
    first.Child(0)->localPosition = {3, 3, 3};
    first.SetName("Renamed");
    const Ref<SceneObject> oldRoot = first;
    const Ref<Counter> oldCounter = c;
    const int buildsSoFar = builds;
    Kill(first);
    EXPECT_FALSE(oldRoot);
    EXPECT_FALSE(oldCounter);

    SceneObject& again = Spawn();
    EXPECT_EQ(builds, buildsSoFar); // not built again
    EXPECT_FALSE(oldRoot);          // the old references stay absent
    EXPECT_FALSE(oldCounter);
    rt.Step(0.016f);
    Counter* d = again.GetComponent<Counter>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->value, 7);
    EXPECT_EQ(d->awakes, 1);
    EXPECT_EQ(d->starts, 1);
    EXPECT_EQ(d->destroys, 0);
    EXPECT_EQ(d->seen.Get(), &again);
    EXPECT_EQ(again.Name(), "Piece");
    EXPECT_FLOAT_EQ(again.Position().z, 5);
    EXPECT_FLOAT_EQ(again.Child(0)->localPosition.y, 1);
    EXPECT_FLOAT_EQ(again.Child(0)->Position().z, 5);
}

// Whether an object is active in the hierarchy is remembered between changes: every change of
// a flag or a parent, a comeback from the pool included, must reach the answer.
TEST_F(ReusableTemplateTest, ActivityFollowsFlagsParentsAndComebacks) {
    SceneObject& holder = rt.CreateObject("Holder");
    SceneObject& row = rt.Instantiate(piece, &holder, {0, 0, 5});
    const Ref<SceneObject> child = row.Child(0);
    rt.Step(0.016f);
    ASSERT_TRUE(child->ActiveInHierarchy());
    holder.SetActive(false);
    EXPECT_FALSE(child->ActiveInHierarchy()) << "the holder off";
    row.SetParent(nullptr);
    EXPECT_TRUE(child->ActiveInHierarchy()) << "moved out from under it";
    row.SetParent(&holder);
    EXPECT_FALSE(child->ActiveInHierarchy()) << "moved back";
    holder.SetActive(true);
    child->SetActive(false);
    EXPECT_FALSE(child->ActiveInHierarchy()) << "its own flag";
    EXPECT_TRUE(row.ActiveInHierarchy());

    Kill(row); // parked with its child switched off
    SceneObject& again = rt.Instantiate(piece, &holder, {0, 0, 5});
    ASSERT_EQ(again.ChildCount(), 1u);
    EXPECT_TRUE(again.Child(0)->ActiveInHierarchy()) << "back as the recipe left it";
}

TEST_F(ReusableTemplateTest, AnInstanceThatChangedShapeIsFreed) {
    SceneObject& a = Spawn();
    rt.CreateObject("Extra", &a); // a child the recipe did not make
    SceneObject& b = Spawn();
    rt.Destroy(*b.GetComponent<Counter>()); // a component gone
    rt.Step(0.016f);
    const std::size_t objects = rt.ObjectCount();
    Kill(a);
    Kill(b);
    EXPECT_EQ(rt.ObjectCount(), objects - 5);
    // Only the spares come back: each changed instance was freed, not kept.
    const int buildsSoFar = builds;
    for (int i = 0; i < 40; ++i)
        Spawn();
    rt.Step(0.016f);
    EXPECT_GT(builds, buildsSoFar);
    for (SceneObject* root : rt.Roots()) {
        ASSERT_EQ(root->ChildCount(), 1u);
        const Counter* c = root->GetComponent<Counter>();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->value, 7);
    }
}

TEST_F(ReusableTemplateTest, ARecipeThatDrawsAtRandomIsBuiltEveryTime) {
    int draws = 0;
    const TemplateRef random = MakeReusableTemplate("Random", [&](SceneObject& root) {
        ++draws;
        root.AddComponent<Counter>().value = root.GetRuntime().Rand().Range(0, 100);
    });
    for (int i = 0; i < 3; ++i)
        Kill(rt.Instantiate(random));
    EXPECT_EQ(draws, 3);
}

} // namespace
} // namespace dl
