// Banking at a checkpoint near the top of the 64-bit range: the wallet and the run's score stop
// at the top instead of wrapping to a large negative number.
#include <limits>

#include "common/TrackFixture.h"

namespace dl::testing {
namespace {

constexpr std::int64_t kTop = std::numeric_limits<std::int64_t>::max();

class BankingTest : public ShipTest {
protected:
    void SetUp() override {
        driver.SetDt(0.1f);
        driver.Step();
        flow->StartGame();
        GameSpeed::Globals::speed = GameSpeed::Globals::smoothedSpeed = 0;
        driver.RunFor(1.0f);
    }
    void Bank() { Touch(Place(flow->CheckPoint, {0, 0.2f, 30})); }
};

TEST_F(BankingTest, CurrenciesAndScoreSaturateAtTheTop) {
    Variables::Globals::commonCurrency = kTop - 10;
    Variables::Globals::premiumCurrency = kTop - 1;
    ShipGlobals::runScore = kTop - 5;
    ShipGlobals::runPremium = kTop;
    ShipGlobals::tmpScore = 125;
    ShipGlobals::tmpPremium = 3;
    Bank();
    EXPECT_EQ(Variables::Globals::commonCurrency, kTop);
    EXPECT_EQ(Variables::Globals::premiumCurrency, kTop);
    EXPECT_EQ(ShipGlobals::runScore, kTop);
    EXPECT_EQ(ShipGlobals::runPremium, kTop);
    EXPECT_EQ(Variables::Globals::highscore, kTop);
    EXPECT_GE(Variables::Globals::performance, 0);

    // Below the top, banking still adds exactly.
    Variables::Globals::commonCurrency = kTop - 200;
    ShipGlobals::tmpScore = 125;
    Bank();
    EXPECT_EQ(Variables::Globals::commonCurrency, kTop - 75);
}

} // namespace
} // namespace dl::testing
