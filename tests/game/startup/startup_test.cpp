/*
 * Launch tests run start scene 0 through Game, while the app-event and attribution tests mostly
 * call the static helpers directly on an engine. What the helpers sent is read back from the
 * engine's analytics records and its log, so payloads are compared as JSON. Order matters
 * throughout: settings, picture budget and start-up outcome are set before the frame that uses
 * them, and app events are sent only after the service's start-up has completed. That completion
 * arrives on a later frame or through an explicit poll of the analytics.
 */
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/io/analytics.h"
#include "engine/io/resources.h"
#include "engine/io/settings.h"
#include "support/game.h"

namespace tinto {
namespace {

using testing::Game;
using Json = nlohmann::ordered_json;

// Gives the recorded calls of one service in the order they were made, which is why the tests can
// index them by call. An empty result means the call never reached the service.
std::vector<Json> records(Game& g, const std::string& service, const std::string& call) {
  return g.engine.analytics().recordsOf(service, call);
}

// Opening the scene already runs the frame at t = 0, so the start records exist before any further
// frame is run.
TEST(Launch, StartsAttributionThenShowsTheLevelSelectAfterThreeTenths) {
  Game g;
  g.open(0);  // t = 0
  auto start = records(g, "attribution", "start");
  ASSERT_EQ(start.size(), 1u);
  EXPECT_EQ(start[0]["appToken"], "qa5m1ztc9hve");
  EXPECT_EQ(start[0]["environment"], "production");
  EXPECT_EQ(start[0]["allowSuppressLogLevel"], true);
  EXPECT_EQ(start[0]["logLevel"], "suppress");
  EXPECT_EQ(start[0]["sendInBackground"], true);
  auto purchase = records(g, "purchase-verification", "init");
  ASSERT_EQ(purchase.size(), 1u);
  EXPECT_EQ(purchase[0]["appToken"], "qa5m1ztc9hve");
  EXPECT_EQ(purchase[0]["environment"], "production");
  EXPECT_EQ(purchase[0]["logLevel"], "error");
  EXPECT_NE(g.engine.find("Adjust"), nullptr);
  EXPECT_NE(g.engine.find("AdjustPurchase"), nullptr);

  // The app-events service was asked to start; it completes on a later frame, not inside the call.
  EXPECT_TRUE(FacebookEventHelper::facebookInitCalled(g.engine));
  EXPECT_FALSE(g.engine.log().contains("Success to Initialize the Facebook SDK"));
  g.frame();
  EXPECT_TRUE(g.engine.log().contains("Success to Initialize the Facebook SDK"));
  EXPECT_EQ(records(g, "app-events", "activateApp").size(), 1u);

  // Stops half a frame short of 0.3 s. At 60 frames a second the 17th step is at 0.2833 and the
  // 18th at 0.3, so aiming between them keeps rounding from deciding which frame comes last. The
  // next single frame must then be the one that changes the scene.
  g.runUntil(0.3 - 1.0 / 120);
  EXPECT_EQ(g.engine.sceneIndex(), 0);
  g.frame();
  EXPECT_NEAR(g.time(), 0.3, 1e-9);
  EXPECT_EQ(g.engine.sceneIndex(), 1);
  EXPECT_NE(g.engine.find("Adjust"), nullptr) << "the service hosts stay";
}

TEST(Launch, TheLevelSelectOpensOnceItsPicturesArePreparedAFewAFrame) {
  // The page prepares pictures a few a frame: the level select's are made ready while the launch
  // shows, and the select waits for the last of them rather than decoding them in its first frame.
  Game g(0.1);
  // At 0.1 s a frame, the launch has only about four frames up to 0.3 s, which prepare some eight
  // pictures at two each. More than ten pictures therefore have to hold the select back past its
  // timer.
  g.engine.setPicturesPerFrame(2);
  std::vector<std::string> select = g.engine.scenePictures(1);
  for (std::string& p : g.engine.resources().picturesIn("UiButton/WelcomeUI")) select.push_back(std::move(p));
  ASSERT_GT(select.size(), 10u) << "more than the launch's 0.3 s prepares";
  g.open(0);
  // Starts at 1 because open has already run a frame. The cap of 100 turns a select that never
  // opens into a failed assertion instead of an endless loop.
  int frames = 1;
  for (; g.engine.sceneIndex() == 0 && frames < 100; ++frames) g.frame();
  ASSERT_EQ(g.engine.sceneIndex(), 1);
  EXPECT_GT(g.time(), 0.3 + 1e-9);
  // Half the pictures rounded up, plus two frames of slack: 11 pictures give 12 / 2 + 2 = 8
  // frames.
  EXPECT_LE(frames, static_cast<int>(select.size() + 1) / 2 + 2) << "opened as soon as they were ready";
  for (const std::string& p : select) EXPECT_TRUE(g.engine.resources().isLoaded(p)) << p;
}

TEST(Launch, AnEmptyAttributionTokenStartsNothing) {
  Game g;
  // Replaces the settings Game's constructor installed. It has to come before open, whose first
  // frame already starts the services.
  g.engine.useSettings(std::make_unique<Settings>(nlohmann::json{{kAttributionTokenSetting, ""}}));
  g.open(0);
  EXPECT_EQ(g.engine.find("Adjust"), nullptr);
  EXPECT_EQ(g.engine.find("AdjustPurchase"), nullptr);
  EXPECT_TRUE(records(g, "attribution", "start").empty());
  EXPECT_TRUE(records(g, "purchase-verification", "init").empty());
}

TEST(AppEvents, PayloadsKeepTheirNamesKeysAndTypes) {
  Game g;
  Engine& e = g.engine;
  // Asking and then polling completes the start-up without running a frame. Without both steps the
  // events below would be dropped, as the next test shows.
  e.appEvents().init([] {});
  e.analytics().poll();
  FacebookEventHelper::TrackLevelAchievedEvent(e, 3);
  FacebookEventHelper::TrackTutorialCompleteEvent(e, "t1", "Intro");
  FacebookEventHelper::TrackRewardedVideoClickEvent(e, -2, "shop");
  FacebookEventHelper::TrackEvent(e, "plain");
  FacebookEventHelper::TrackPurchaseEvent(e, 1.5f, "EUR", "sku9", "Crayons");
  auto events = records(g, "app-events", "logAppEvent");
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0]["name"], "fb_mobile_level_achieved");
  // Comparing the dumped text pins key order and value types as well as values: a level sent as a
  // number would lack the quotes.
  EXPECT_EQ(events[0]["parameters"].dump(), R"([["fb_level","3"]])") << "the level goes as text";
  EXPECT_TRUE(events[0]["valueToSum"].is_null());
  EXPECT_EQ(events[1]["name"], "fb_mobile_tutorial_completion");
  EXPECT_EQ(events[1]["parameters"].dump(),
            R"([["fb_success",1],["fb_content_id","t1"],["fb_content_type","Intro"]])") << "success is the integer 1";
  EXPECT_EQ(events[2]["name"], "rv_click");
  EXPECT_EQ(events[2]["parameters"].dump(), R"([["fb_level","-2"],["placement","shop"]])");
  EXPECT_EQ(events[3]["parameters"].dump(), "[]") << "an empty map, not an absent one";
  auto purchases = records(g, "app-events", "logPurchase");
  ASSERT_EQ(purchases.size(), 1u);
  // 1.5 is exact in both float and double, so widening the amount cannot upset this equality.
  EXPECT_EQ(purchases[0]["amount"], 1.5);
  EXPECT_EQ(purchases[0]["currency"], "EUR");
  EXPECT_EQ(purchases[0]["parameters"].dump(), R"([["fb_content_id","sku9"],["fb_content_type","Crayons"]])");
}

TEST(AppEvents, EventsBeforeStartUpAreDroppedWithALogLine) {
  Game g;
  Engine& e = g.engine;
  FacebookEventHelper::TrackLevelAchievedEvent(e, 1);
  FacebookEventHelper::TrackRewardedVideoStartEvent(e, 1, "x");
  FacebookEventHelper::TrackAppActivateEvent(e);
  FacebookEventHelper::TrackPurchaseEvent(e, 0.5f, "USD", "a", "b");
  EXPECT_TRUE(records(g, "app-events", "logAppEvent").empty());
  EXPECT_TRUE(records(g, "app-events", "activateApp").empty());
  EXPECT_EQ(records(g, "app-events", "logPurchase").size(), 1u) << "purchases are passed on regardless";
  EXPECT_EQ(e.log().count("Facebook SDK Has Not Initialize!"), 2) << "once per dropped event";
}

TEST(AppEvents, StartUpIsAskedForOnceAndAFailureIsLogged) {
  Game g;
  // Must be set before the first frame, in which the helper asks for the start-up that is to fail.
  g.engine.analytics().setInitOutcome(false);
  GameObject* a = g.engine.world().createObject("a");
  a->addComponent<FacebookEventHelper>();
  GameObject* b = g.engine.world().createObject("b");
  b->addComponent<FacebookEventHelper>();
  g.frame();  // both start; only the first asks
  g.frame();
  EXPECT_EQ(records(g, "app-events", "init").size(), 1u);
  EXPECT_TRUE(g.engine.log().contains("Failed to Initialize the Facebook SDK"));
  EXPECT_TRUE(records(g, "app-events", "activateApp").empty());

  // A service already started elsewhere: the helper reports an activation and asks for nothing.
  Game h;
  // The test itself makes this request, so the single init record counted below is this one and
  // the helper added none.
  h.engine.appEvents().init([] {});
  h.engine.analytics().poll();
  h.engine.world().createObject("c")->addComponent<FacebookEventHelper>();
  h.frame();
  EXPECT_FALSE(FacebookEventHelper::facebookInitCalled(h.engine));
  EXPECT_EQ(records(h, "app-events", "init").size(), 1u);
  EXPECT_EQ(records(h, "app-events", "activateApp").size(), 1u);
}

// Two games in one process: each asks its own app-events service to start, once, however often
// its start scene is opened.
TEST(AppEvents, EachGameInOneProcessAsksItsOwnServiceToStartOnce) {
  Game a, b;
  a.open(0);
  b.open(0);
  a.frame();
  b.frame();
  // Opening the start scene again must add neither a second init nor a second activation to the
  // first game's records.
  a.open(0);
  a.frame();
  for (Game* g : {&a, &b}) {
    SCOPED_TRACE(g == &a ? "the first game" : "the second game");
    EXPECT_EQ(records(*g, "app-events", "init").size(), 1u);
    EXPECT_EQ(records(*g, "app-events", "activateApp").size(), 1u);
    EXPECT_TRUE(g->engine.log().contains("Success to Initialize the Facebook SDK"));
  }
}

// The logged revenue is the shortest text that reads back as the same double: no digits cut off
// (15 significant digits turn 0.1 + 0.2 into 0.3) and none made up.
TEST(Attribution, PurchaseLogShowsTheRevenueAsTheShortestTextThatReadsBack) {
  // The cases cover whole numbers, which get no decimal point, and values such as 100.0 / 3 that
  // need 17 significant digits.
  const std::pair<double, const char*> cases[] = {
      {0.99, "0.99"}, {5, "5"}, {1.25, "1.25"}, {0.1 + 0.2, "0.30000000000000004"},
      {1234567.8901234567, "1234567.8901234567"}, {100.0 / 3, "33.333333333333336"}};
  for (const auto& [revenue, text] : cases) {
    Game g;
    AdjustEventHelper::trackPurchaseEvent(g.engine, revenue, "EUR", std::string());
    // The fixed text on both sides of the number makes the match exact: a missing or extra digit
    // would break it.
    EXPECT_TRUE(g.engine.log().contains(std::string("Adjust Track Purchase Event. Revenue : ") + text +
                                        ", Currency : EUR, Transaction ID : "))
        << g.engine.log().entries().back().message;
    // Checks the table itself, that each expected text really reads back as the same double.
    EXPECT_EQ(std::stod(text), revenue) << text;
  }
}

TEST(Attribution, PurchaseLogLineAndEventWithoutAnEmptyTransaction) {
  Game g;
  AdjustEventHelper::trackPurchaseEvent(g.engine, 0.99, "EUR", std::string());
  EXPECT_TRUE(g.engine.log().contains("Adjust Track Purchase Event. Revenue : 0.99, Currency : EUR, Transaction ID : "));
  AdjustEventHelper::trackPurchaseEvent(g.engine, 5, "USD", std::string("T-1"));
  // The keys are given out of alphabetical order on purpose: the record must keep k1 before k0, so
  // sorting them would fail.
  AdjustEventHelper::sendAdjustEvent(g.engine, "abc123", {{"k1", "v1"}, {"k0", "v0"}});
  auto events = records(g, "attribution", "trackEvent");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0]["token"], kPurchaseTokenDefault);
  EXPECT_EQ(std::string(kPurchaseTokenDefault).size(), 26u);
  EXPECT_EQ(events[0]["revenue"], 0.99);
  EXPECT_EQ(events[0]["currency"], "EUR");
  // A transaction ID left empty is recorded as null, though the log line still prints its label.
  EXPECT_TRUE(events[0]["transactionId"].is_null());
  EXPECT_EQ(events[1]["transactionId"], "T-1");
  EXPECT_EQ(events[2]["token"], "abc123");
  EXPECT_EQ(events[2]["callbackParameters"].dump(), R"([["k1","v1"],["k0","v0"]])");
}

}  // namespace
}  // namespace tinto
