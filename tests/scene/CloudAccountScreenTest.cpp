// The cloud account screen over a stand-in password sign-in: it opens while a sign-in waits,
// its keyboard types into the focused field (the password only as dots), its buttons hand the
// fields to the service, it says what the service answered, and it closes when the sign-in
// ends, however it ends.
#include <string>
#include <vector>

#include "core/MenuNames.h"
#include "platform/Button.h"
#include "platform/PasswordSignIn.h"
#include "platform/SceneObject.h"
#include "platform/TextLabel.h"
#include "presentation/UIDriver.h"
#include "scene/CloudKeyboard.h"
#include "support/MainSceneFixture.h"

namespace dl {
namespace {

namespace N = MenuNames;
using Field = scene::CloudKeyboard::Field;
using Page = scene::CloudKeyboard::Page;

// Records what the screen asks of it; the test plays the service's answers.
class FakePasswordSignIn : public PasswordSignIn {
public:
    bool ChoicePending() const override { return pending; }
    bool Busy() const override { return busy; }
    void SignUp(const std::string& name, const std::string& email,
                const std::string& password) override {
        calls.push_back("signup " + name + " " + email + " " + password);
    }
    void SignInWithPassword(const std::string& email, const std::string& password) override {
        calls.push_back("signin " + email + " " + password);
    }
    void Cancel() override {
        calls.push_back("cancel");
        pending = false;
    }
    const std::string& LastError() const override { return error; }

    bool pending = false;
    bool busy = false;
    std::string error;
    std::vector<std::string> calls;
};

class CloudAccountScreenTest : public test::MainSceneTest {
protected:
    void SetUp() override {
        PasswordSignIn::SetCurrent(&service);
        Wait(1.0f);
        ASSERT_TRUE(TapAndSettle(*s().mainMenu.account));
    }
    ~CloudAccountScreenTest() override { PasswordSignIn::SetCurrent(nullptr); }

    const scene::CloudAccountScreen& c() { return s().cloudAccount; }
    static bool Shown(const SceneObject* o) { return o->ActiveInHierarchy(); }
    // Taps `text` on the keyboard, turning to the page that has each character.
    void TypeOnScreen(std::string_view text) {
        for (char ch : text) {
            if (ch == ' ') {
                ASSERT_TRUE(Tap(*c().space));
                continue;
            }
            bool found = false;
            for (auto [page, key] :
                 {std::pair{Page::Lower, c().lower}, std::pair{Page::Upper, c().upper},
                  std::pair{Page::Signs, c().signs}}) {
                const auto at = scene::CloudKeyboard::PageKeys(page).find(ch);
                if (at == std::string_view::npos)
                    continue;
                if (c().keyboard->CurrentPage() != page) {
                    ASSERT_TRUE(Tap(*key));
                }
                ASSERT_TRUE(Tap(*c().keys[at]));
                found = true;
                break;
            }
            ASSERT_TRUE(found) << ch;
        }
    }
    void Open() {
        service.pending = true;
        ASSERT_TRUE(WaitForMenu(N::CloudAccountState));
        ASSERT_TRUE(Shown(c().panel));
    }

    FakePasswordSignIn service;
};

TEST_F(CloudAccountScreenTest, OpensWhileASignInWaitsAndHandsTheFieldsToTheService) {
    Wait(0.5f);
    EXPECT_EQ(MenuState(), N::AccountMenuState); // nothing waits: the account screen stays
    Open();

    TypeOnScreen("ada.l@example.com");
    ASSERT_TRUE(Tap(*c().password));
    TypeOnScreen("Pass 42!x");
    EXPECT_EQ(c().emailText->Text(), "ada.l@example.com");
    EXPECT_EQ(c().passwordText->Text(), "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80"
                                        "\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
    // Real keys reach the focused field through the same calls.
    c().keyboard->Type("Y");
    c().keyboard->Erase();
    EXPECT_EQ(c().keyboard->Text(Field::Password), "Pass 42!x");

    ASSERT_TRUE(Tap(*c().signIn));
    ASSERT_EQ(service.calls, std::vector<std::string>{"signin ada.l@example.com Pass 42!x"});

    // While the service works the buttons rest; then its refusal shows.
    service.busy = true;
    Wait(0.1f);
    EXPECT_EQ(c().message->Text(), "SIGNING IN...");
    EXPECT_FALSE(c().signIn->interactable);
    EXPECT_FALSE(Tap(*c().create));
    service.busy = false;
    service.error = "wrong e-mail or password";
    Wait(0.1f);
    EXPECT_EQ(c().message->Text(), "wrong e-mail or password");
    EXPECT_TRUE(c().signIn->interactable);
    EXPECT_EQ(MenuState(), N::CloudAccountState); // a refusal leaves the screen for a retry

    // A new account needs its name; the name's trailing space is not sent.
    ASSERT_TRUE(Tap(*c().create));
    Wait(0.1f);
    EXPECT_EQ(c().message->Text(), "type a name for the new account");
    ASSERT_TRUE(Tap(*c().name));
    TypeOnScreen("Ada L ");
    ASSERT_TRUE(Tap(*c().create));
    EXPECT_EQ(service.calls.back(), "signup Ada L ada.l@example.com Pass 42!x");

    // Signed in: the screen closes and forgets what was typed.
    service.pending = false;
    ASSERT_TRUE(WaitForMenu(N::AccountMenuState));
    EXPECT_FALSE(Shown(c().panel));
    EXPECT_EQ(c().keyboard->Text(Field::Password), "");
    EXPECT_EQ(c().passwordText->Text(), "");
    EXPECT_EQ(c().emailText->Text(), "");
    for (const std::string& line : log.Lines())
        EXPECT_EQ(line.find("Pass 42"), std::string::npos) << line;
}

TEST_F(CloudAccountScreenTest, EmptyFieldsAreNotSentAndCancelOrBackGiveTheSignInUp) {
    Open();
    ASSERT_TRUE(Tap(*c().signIn));
    Wait(0.1f);
    EXPECT_EQ(c().message->Text(), "type your e-mail and password");
    TypeOnScreen("a@b.c");
    ASSERT_TRUE(Tap(*c().signIn)); // still no password
    EXPECT_TRUE(service.calls.empty());

    ASSERT_TRUE(Tap(*c().cancel));
    EXPECT_EQ(service.calls, std::vector<std::string>{"cancel"});
    ASSERT_TRUE(WaitForMenu(N::AccountMenuState));

    // The back key leaves the screen with the sign-in still waiting: it is given up.
    service.calls.clear();
    Open();
    s().ui->SetTrigger(N::Back);
    ASSERT_TRUE(WaitForMenu(N::AccountMenuState));
    Wait(0.1f);
    EXPECT_EQ(service.calls, std::vector<std::string>{"cancel"});
    EXPECT_FALSE(Shown(c().panel));
}

// What each field takes, typed as real keys would: the text kept and the text shown.
TEST_F(CloudAccountScreenTest, EachFieldTakesItsCharactersAndShowsItsEnd) {
    scene::CloudKeyboard& k = *c().keyboard;
    const std::string dot = "\xE2\x80\xA2";
    struct Case {
        Field field;
        std::string typed;
        std::string kept;
        std::string shown;
    };
    std::string dots16;
    for (int i = 0; i < 16; ++i)
        dots16 += dot;
    const Case cases[] = {
        {Field::Email, "Ada Lovelace@Example.com\t\n", "AdaLovelace@Example.com",
         "AdaLovelace@Example.com"},
        {Field::Email, std::string(60, 'a'), std::string(60, 'a'), ".." + std::string(42, 'a')},
        {Field::Email, std::string(300, 'b'), std::string(254, 'b'), ".." + std::string(42, 'b')},
        {Field::Password, " a b\x01\xC3\xA9", " a b", dot + dot + dot + dot},
        {Field::Password, std::string(40, 'p'), std::string(40, 'p'), dots16},
        {Field::Name, "  Ada   Lovelace", "Ada Lovelace", "Ada Lovelace"},
        {Field::Name, std::string(30, 'N'), std::string(24, 'N'), std::string(24, 'N')},
    };
    const TextLabel* labels[] = {c().emailText, c().passwordText, c().nameText};
    for (const Case& t : cases) {
        SCOPED_TRACE(t.typed);
        k.Clear();
        k.Focus(t.field);
        k.Type(t.typed);
        EXPECT_EQ(k.Text(t.field), t.kept);
        EXPECT_EQ(labels[static_cast<int>(t.field)]->Text(), t.shown);
    }
    // Erase takes the last character of the focused field only.
    k.Clear();
    k.Focus(Field::Email);
    k.Type("ab");
    k.Focus(Field::Name);
    k.Type("Cd");
    k.Erase();
    k.Erase();
    k.Erase();
    EXPECT_EQ(k.Text(Field::Name), "");
    EXPECT_EQ(k.Text(Field::Email), "ab");
    // The keys' captions follow the page.
    k.SetPage(Page::Signs);
    EXPECT_EQ(c().keys[0]->Owner().Children().front()->GetComponent<TextLabel>()->Text(), "0");
    k.TypeKey(0);
    EXPECT_EQ(k.Text(Field::Name), "0");
}

} // namespace
} // namespace dl
