/*
 * Checks that calls to three analytics services become JSON records stamped with the time last
 * given to setTime, and follows those records into memory, to a sink and to a file. Expected
 * records are compared as dumped text, so field order and number form are part of what is tested.
 * Starting app-events takes two steps: init records the call and holds the callback, and poll
 * later settles the outcome and runs it. The file tests share a fixture whose log receives the
 * file sink's failures. The last test follows ownership of adapters that an engine uses in the
 * recorder's place.
 */
#include "engine/core/log.h"
#include "engine/io/analytics.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/runtime/engine.h"

namespace tinto {
namespace {

namespace fs = std::filesystem;
using Record = AnalyticsRecorder::Record;

TEST(AnalyticsRecorder, AppEventRecordsKeepOrderAndTypes) {
  AnalyticsRecorder a;
  a.setTime(1.5);
  a.logAppEvent("level_achieved", std::nullopt, {{"level", "3"}});
  a.setTime(2);
  // Widening 0.1f to double gives 0.10000000149011612, so the 0.1 expected below needs the float's
  // short decimal form to be kept. The parameters mix text, an integer and doubles, with "zeta"
  // first so that sorting by key would show.
  a.logAppEvent("picture_done", 0.1f, {{"zeta", "1"}, {"count", 1}, {"share", 0.25}, {"whole", 2.0}});
  a.logAppEvent("app_open", 3.0f, {});
  a.logPurchase(0.99f, "EUR", {{"content_id", "pack_animals"}});
  a.activateApp();
  ASSERT_EQ(a.records().size(), 5u);
  EXPECT_EQ(a.records()[0].dump(),
            R"({"t":1.5,"service":"app-events","call":"logAppEvent","name":"level_achieved",)"
            R"("valueToSum":null,"parameters":[["level","3"]]})");
  EXPECT_EQ(a.records()[1].dump(),
            R"({"t":2.0,"service":"app-events","call":"logAppEvent","name":"picture_done","valueToSum":0.1,)"
            R"("parameters":[["zeta","1"],["count",1],["share",0.25],["whole",2.0]]})");
  // Parameters are an array of [name, value] pairs, not an object, so params[1][1] is the value of
  // "count". The integer 1 must stay an integer, and 2.0 must stay a float although it is whole.
  const Record& params = a.records()[1]["parameters"];
  EXPECT_TRUE(params[0][1].is_string());
  EXPECT_TRUE(params[1][1].is_number_integer());
  EXPECT_TRUE(params[3][1].is_number_float());
  EXPECT_EQ(a.records()[2]["parameters"].dump(), "[]");
  EXPECT_EQ(a.records()[2]["valueToSum"].dump(), "3.0");
  EXPECT_EQ(a.records()[3].dump(),
            R"({"t":2.0,"service":"app-events","call":"logPurchase","amount":0.99,"currency":"EUR",)"
            R"("parameters":[["content_id","pack_animals"]]})");
  EXPECT_EQ(a.records()[4].dump(), R"({"t":2.0,"service":"app-events","call":"activateApp"})");
}

// A game left running keeps a window of its log and records in memory; the sinks (the files)
// still see every one, in order.
TEST(AnalyticsRecorder, AKeptWindowHoldsTheLatestWhileTheSinkSeesAll) {
  Log log;
  log.setEchoErrors(false);
  std::vector<std::string> logged, sent;
  log.setSink([&](const Log::Entry& e) { logged.push_back(e.message); });
  // The limit counts entries of both levels together: with five messages, odd ones debug and even
  // ones errors, the window ends as m3, m4, m5.
  log.setKept(3);
  AnalyticsRecorder a;
  // This sink reads "name", so the test sends only logAppEvent calls; purchase and activateApp
  // records have no such field.
  a.setSink([&](const Record& r) { sent.push_back(r["name"].get<std::string>()); });
  a.setKept(2);
  for (int i = 1; i <= 5; ++i) {
    (i % 2 ? log.debug("m" + std::to_string(i)) : log.error("m" + std::to_string(i)));
    a.logAppEvent("e" + std::to_string(i), std::nullopt, {});
  }
  std::vector<std::string> kept;
  for (const Log::Entry& e : log.entries()) kept.push_back(e.message);
  EXPECT_EQ(kept, (std::vector<std::string>{"m3", "m4", "m5"}));
  EXPECT_EQ(logged, (std::vector<std::string>{"m1", "m2", "m3", "m4", "m5"}));
  ASSERT_EQ(a.records().size(), 2u);
  EXPECT_EQ(a.records()[0]["name"], "e4");
  EXPECT_EQ(a.records()[1]["name"], "e5");
  EXPECT_EQ(sent, (std::vector<std::string>{"e1", "e2", "e3", "e4", "e5"}));
}

TEST(AnalyticsRecorder, AttributionRecordsNameEveryField) {
  AnalyticsRecorder a;
  a.start({"tok123", "sandbox", true, "suppress", true});
  // An absent revenue or transaction id is written as null, while an empty currency stays an empty
  // string and no parameters give an empty array. The keys are there in either case, so a reader
  // need not test for them.
  a.trackEvent({"lvl9ab", std::nullopt, "", std::nullopt, {}});
  a.trackEvent({"buy7cd", 1.99, "USD", std::string("T-42"), {{"sku", "pack_1"}, {"level", "3"}}});
  a.init(PurchaseVerificationConfig{"tok123", "production", "verbose"});
  ASSERT_EQ(a.records().size(), 4u);
  EXPECT_EQ(a.records()[0].dump(),
            R"({"t":0.0,"service":"attribution","call":"start","appToken":"tok123","environment":"sandbox",)"
            R"("allowSuppressLogLevel":true,"logLevel":"suppress","sendInBackground":true})");
  EXPECT_EQ(a.records()[1].dump(),
            R"({"t":0.0,"service":"attribution","call":"trackEvent","token":"lvl9ab","revenue":null,"currency":"",)"
            R"("transactionId":null,"callbackParameters":[]})");
  EXPECT_EQ(a.records()[2].dump(),
            R"({"t":0.0,"service":"attribution","call":"trackEvent","token":"buy7cd","revenue":1.99,"currency":"USD",)"
            R"("transactionId":"T-42","callbackParameters":[["sku","pack_1"],["level","3"]]})");
  EXPECT_EQ(a.records()[3].dump(),
            R"({"t":0.0,"service":"purchase-verification","call":"init","appToken":"tok123",)"
            R"("environment":"production","logLevel":"verbose"})");
  EXPECT_FALSE(a.isInitialized()) << "purchase verification is not the app-events service";
}

// Both services record a call named "init", so a filter on the call name alone would return two
// records where one is expected.
TEST(AnalyticsRecorder, RecordsOfPicksOneServicesCall) {
  AnalyticsRecorder a;
  a.init([] {});
  a.init(PurchaseVerificationConfig{"t", "sandbox", "info"});
  a.logAppEvent("one", std::nullopt, {});
  a.logAppEvent("two", std::nullopt, {});
  EXPECT_EQ(a.recordsOf("app-events", "init").size(), 1u);
  const auto pv = a.recordsOf("purchase-verification", "init");
  ASSERT_EQ(pv.size(), 1u);
  EXPECT_EQ(pv[0]["appToken"], "t");
  const auto events = a.recordsOf("app-events", "logAppEvent");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1]["name"], "two");
  EXPECT_TRUE(a.recordsOf("attribution", "init").empty());
}

TEST(AnalyticsRecorder, InitCompletesOnlyOnPoll) {
  AnalyticsRecorder a;
  std::vector<std::string> calls;
  // The callback notes isInitialized at the moment it runs, which shows whether the state is set
  // before or after the callbacks are called.
  a.init([&] { calls.push_back(std::string("first ") + (a.isInitialized() ? "ready" : "not ready")); });
  EXPECT_TRUE(calls.empty()) << "the callback must never run inside init";
  EXPECT_FALSE(a.isInitialized());
  // The second callback calls init again while poll is running callbacks. That new callback has to
  // wait for the following poll, so a callback that keeps calling init cannot hold one poll for
  // ever.
  a.init([&] {
    calls.push_back("second");
    a.init([&] { calls.push_back("from a callback"); });
  });
  // The call is recorded at once, although neither callback has run yet.
  EXPECT_EQ(a.recordsOf("app-events", "init").size(), 2u);
  EXPECT_EQ(a.recordsOf("app-events", "init")[0].dump(), R"({"t":0.0,"service":"app-events","call":"init"})");

  a.poll();
  EXPECT_TRUE(a.isInitialized());
  EXPECT_EQ(calls, (std::vector<std::string>{"first ready", "second"}));
  a.poll();
  EXPECT_EQ(calls, (std::vector<std::string>{"first ready", "second", "from a callback"}));
  // A callback runs once and is then dropped, so a poll with nothing waiting adds no fourth call.
  a.poll();
  EXPECT_EQ(calls.size(), 3u);
}

// The callback takes no argument and runs on failure too, so code waiting on it must ask
// isInitialized to learn the outcome.
TEST(AnalyticsRecorder, AFailedInitStillCallsBack) {
  AnalyticsRecorder a;
  a.setInitOutcome(false);
  int called = 0;
  a.init([&] { ++called; });
  a.poll();
  EXPECT_EQ(called, 1);
  EXPECT_FALSE(a.isInitialized());
  a.setInitOutcome(true);  // a retry may then succeed
  a.init([&] { ++called; });
  a.poll();
  EXPECT_EQ(called, 2);
  EXPECT_TRUE(a.isInitialized());
}

// Gives each test a fresh folder and a log. The file sink holds a pointer to log_, which outlives
// it because the recorders are locals of the test bodies.
class AnalyticsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tinto_analytics_XXXXXX").string();
    // mkdtemp writes the final name over the X characters in place, so it needs a writable buffer,
    // and dir_ can be set only afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    log_.setEchoErrors(false);
  }
  void TearDown() override { fs::remove_all(dir_); }
  static std::vector<std::string> lines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  fs::path dir_;
  Log log_;
};

TEST_F(AnalyticsFile, JsonlLinesParseBackToTheRecords) {
  const fs::path file = dir_ / "analytics.jsonl";
  // The temporary stream closes at the end of this statement, so the earlier line is on disk
  // before the sink opens the file.
  std::ofstream(file) << R"({"earlier":"session"})" << "\n";
  AnalyticsRecorder a;
  a.setSink(AnalyticsRecorder::jsonlFileSink(file, &log_));
  a.setTime(0.25);
  a.init([] {});
  // The name holds quotes and a line break. Unescaped, the break would split the record over two
  // lines and the count below would be 5, not 4.
  a.logAppEvent("level \"3\"\n", 1.0f, {{"level", "3"}, {"stars", 2}});
  a.trackEvent({"tok", 0.5, "EUR", std::nullopt, {{"k", "v"}}});
  // Each line is on disk as soon as its call returns.
  const std::vector<std::string> got = lines(file);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], R"({"earlier":"session"})") << "the sink appends, it never truncates";
  for (std::size_t i = 0; i < a.records().size(); ++i) {
    EXPECT_EQ(Record::parse(got[i + 1]), a.records()[i]) << got[i + 1];
  }
  EXPECT_TRUE(log_.entries().empty());
}

TEST_F(AnalyticsFile, AFailingFileIsLoggedOnceAndNothingInItsPlaceIsWrittenThrough) {
  const fs::path missing = dir_ / "missing_folder" / "analytics.jsonl", folder = dir_ / "folder.jsonl",
                 link = dir_ / "link.jsonl", victim = dir_ / "victim.txt";
  fs::create_directory(folder);
  std::ofstream(victim) << "precious";
  fs::create_symlink(victim, link);
  struct Case {
    fs::path file;
    std::string why;
  };
  // The first reason is built from strerror, so the test does not depend on the C library's
  // wording. It also shows that the sink does not create a missing parent folder.
  const Case cases[] = {
      {missing, "cannot open " + missing.string() + " (" + std::strerror(ENOENT) + ")"},
      {folder, folder.string() + " is a folder, not a regular file; it was left as it is"},
      {link, link.string() + " is a link, not a regular file; it was left as it is"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.string());
    // The log is shared by the three cases and must be emptied for the count of one below to hold
    // for each.
    log_.clear();
    AnalyticsRecorder a;
    a.setSink(AnalyticsRecorder::jsonlFileSink(c.file, &log_));
    a.activateApp();
    // The second call meets a sink that has already failed: it must neither log again nor keep the
    // record out of memory.
    a.activateApp();
    EXPECT_EQ(a.records().size(), 2u) << "records are kept even when the file fails";
    ASSERT_EQ(log_.entries().size(), 1u);
    EXPECT_EQ(log_.entries()[0].message,
              "analytics file " + c.file.string() + ": " + c.why + "; no more analytics records are written to it");
  }
  EXPECT_EQ(lines(victim), std::vector<std::string>{"precious"});
  EXPECT_TRUE(fs::is_empty(folder));
}

// An adapter handed to the engine is used after whoever made it has let go, and is let go by the
// engine when it is replaced or the engine goes. One object serves all three services here.
TEST(AnalyticsClients, TheEngineKeepsItsAdaptersAsLongAsItUsesThem) {
  // A weak pointer watches the adapter without keeping it alive, so only real owners decide when
  // it goes.
  std::weak_ptr<AnalyticsRecorder> seen;
  {
    Engine engine;
    {
      auto adapter = std::make_shared<AnalyticsRecorder>();
      seen = adapter;
      engine.useAnalyticsClients(adapter, adapter, adapter);
    }
    engine.appEvents().activateApp();
    engine.attribution().trackEvent(AttributionEvent{});
    engine.purchaseVerification().init(PurchaseVerificationConfig{});
    // From here the test holds a share of its own, which keeps the adapter readable after the
    // engine drops it.
    const auto adapter = seen.lock();
    ASSERT_TRUE(adapter) << "the engine's share keeps it";
    EXPECT_EQ(adapter->records().size(), 3u);
    EXPECT_TRUE(engine.analytics().records().empty()) << "the adapter, not the recorder, was called";

    engine.useAnalyticsClients(nullptr, nullptr, nullptr);  // back to the recorder
    engine.appEvents().activateApp();
    EXPECT_EQ(engine.analytics().records().size(), 1u);
    // The one share left is the local from lock(); a slot the engine had not cleared would make
    // the count higher.
    EXPECT_EQ(adapter.use_count(), 1) << "the engine let it go";
    // Handed over again so that the engine's end is tested as well as replacement. The local
    // adapter is declared after the engine and is destroyed first, which leaves the engine's
    // shares as the last ones.
    engine.useAnalyticsClients(adapter, adapter, adapter);
  }
  EXPECT_TRUE(seen.expired()) << "the engine's share went with it";
}

}  // namespace
}  // namespace tinto
