// Real typing reaches the keyboard of the screen that waits for text, and nothing else.
#include <gtest/gtest.h>

#include "app/common/TextEntry.h"
#include "platform/TextLabel.h"
#include "support/MainSceneFixture.h"

namespace dl::test {
namespace {

TEST_F(MainSceneTest, TypingGoesToTheChoosersNameOnlyWhileItWaits) {
    Wait(1.5f);
    EXPECT_FALSE(app::ActiveTextEntry(s())) << "the main menu takes no text";

    ASSERT_TRUE(TapAndSettle(*s().mainMenu.account));
    ASSERT_TRUE(Tap(*s().account.signIn)); // the sign-in waits on the account chooser
    ASSERT_TRUE(WaitFor([&] { return s().accountChooser.panel->ActiveInHierarchy(); }, 3));
    std::optional<app::TextEntry> typing = app::ActiveTextEntry(s());
    ASSERT_TRUE(typing);
    typing->type("ada  lovelace!");
    EXPECT_EQ(s().accountChooser.name->Text(), "Ada Lovelace");
    typing->erase();
    EXPECT_EQ(s().accountChooser.name->Text(), "Ada Lovelac");

    s().accountChooser.cancel->Press();
    ASSERT_TRUE(WaitFor([&] { return !s().accountChooser.panel->ActiveInHierarchy(); }, 3));
    EXPECT_FALSE(app::ActiveTextEntry(s()));
}

} // namespace
} // namespace dl::test
