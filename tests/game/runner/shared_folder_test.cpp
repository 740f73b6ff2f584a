// Several games on one data folder (two windows, a window and a replay): whatever order they start,
// save and end in, the progress kept is the furthest any of them reached, and each game goes on
// from its own place in play. In one process, one store object per game over the same file, in
// every order for two games and in many for twelve, and twelve at once on threads; then real runs
// of the game, overlapping.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "engine/io/prefs.h"
#include "game/select/progress.h"
#include "support/process.h"

namespace tinto {
namespace {

namespace fs = std::filesystem;
using testing::TempFolderTest;

// One game as the level select and the colouring play the record: it opens the store, picks the
// furthest level unlocked (or level 1, again and again, when it replays), colours its steps (two
// here), and presses next, on to the next level, or back to the select after the last one.
struct Player {
  explicit Player(int levelsToColour = 0, bool replaysLevelOne = false) : levels(levelsToColour), replays(replaysLevelOne) {}
  int levels;  // levels it colours before it ends
  bool replays;

  std::unique_ptr<Prefs> prefs;
  Log log;
  int chosen = 0, step = 0;  // its own place in play, as it set it
  bool atSelect = true;
  int reached = 0, finished = 0;  // the progress it saw when it ended

  void open(const fs::path& file) {
    log.setEchoErrors(false);
    prefs = std::make_unique<Prefs>(file, &log);
    record::mergeAsProgress(*prefs);
    record::check(*prefs);
    record::firstRun(*prefs);
  }
  void colourOne() {
    Prefs& p = *prefs;
    if (atSelect || replays) {
      chosen = replays ? 1 : std::min(record::userLevel(p), record::kLastLevel);
      p.setInt(record::kLevelCount, chosen);
    }
    const int level = record::levelCount(p);  // the play scene starts the level it was sent to
    EXPECT_EQ(level, chosen);
    for (step = 1; step <= 2; ++step) {
      p.setInt(record::kShunxu, step);
      expectOwnPlace();
    }
    step = 2;
    record::unlockAfter(p, level);
    atSelect = record::advance(p) == 1;  // next reads the level played and stores the one after
    if (!atSelect) ++chosen;
    expectOwnPlace();
  }
  // Whatever other games stored meanwhile, this one reads the level and the step it set.
  void expectOwnPlace() const {
    EXPECT_EQ(record::levelCount(*prefs), chosen);
    EXPECT_EQ(record::shunxu(*prefs), step);
  }
  void close() {
    reached = record::userLevel(*prefs);
    finished = record::finishAllLevel(*prefs);
    for (const Log::Entry& e : log.entries()) ADD_FAILURE() << "a game logged: " << e.message;
    prefs.reset();
  }
  // Its events in a schedule: open, a level at a time, close.
  int events() const { return levels + 2; }
  void play(int event, const fs::path& file) {
    if (event == 0) open(file);
    else if (event == events() - 1) close();
    else colourOne();
  }
};

struct Progress {
  int userLevel = 0, finishAll = 0;
};

Progress stored(const fs::path& file) {
  Log log;
  log.setEchoErrors(false);
  const Prefs p(file, &log);
  EXPECT_TRUE(log.entries().empty()) << log.entries().front().message;
  return {record::userLevel(p), record::finishAllLevel(p)};
}

class SharedFolder : public TempFolderTest {
 protected:
  struct Kind {
    int levels;
    bool replays;
  };

  // Plays `order` (game indices: each game's events in turn) on a fresh folder. After every event
  // the store holds at least the progress every game has seen; at the end, exactly the furthest.
  void playInOrder(const std::vector<Kind>& kinds, const std::vector<std::size_t>& order) {
    const fs::path folder = dir / "data";
    fs::remove_all(folder);
    const fs::path file = folder / "prefs.json";
    std::vector<Player> players;
    for (const Kind& k : kinds) players.emplace_back(k.levels, k.replays);
    std::vector<int> next(kinds.size(), 0);
    Progress seen;
    for (const std::size_t g : order) {
      players[g].play(next[g]++, file);
      for (const Player& p : players) {
        if (!p.prefs) continue;
        seen.userLevel = std::max(seen.userLevel, record::userLevel(*p.prefs));
        seen.finishAll = std::max(seen.finishAll, record::finishAllLevel(*p.prefs));
      }
      const Progress now = stored(file);
      ASSERT_GE(now.userLevel, seen.userLevel) << "a game's save took the unlocked levels back";
      ASSERT_GE(now.finishAll, seen.finishAll) << "a game's save took the finish of all levels back";
      if (::testing::Test::HasFailure()) return;
    }
    Progress furthest;
    for (std::size_t g = 0; g < kinds.size(); ++g) {
      const Progress& solo = alone(kinds[g]);
      furthest.userLevel = std::max({furthest.userLevel, solo.userLevel, players[g].reached});
      furthest.finishAll = std::max({furthest.finishAll, solo.finishAll, players[g].finished});
    }
    const Progress end = stored(file);
    EXPECT_EQ(end.userLevel, furthest.userLevel);
    EXPECT_EQ(end.finishAll, furthest.finishAll);
  }

  // Each game's events, its index once for each, game after game.
  static std::vector<std::size_t> grouped(const std::vector<Kind>& kinds, int eventsLess = 0) {
    std::vector<std::size_t> order;
    for (std::size_t g = 0; g < kinds.size(); ++g) order.insert(order.end(), static_cast<std::size_t>(kinds[g].levels + 2 - eventsLess), g);
    return order;
  }
  // What a game of `kind` reaches on a folder of its own.
  const Progress& alone(const Kind& kind) {
    const auto key = std::make_pair(kind.levels, kind.replays);
    if (const auto it = solos_.find(key); it != solos_.end()) return it->second;
    const fs::path folder = dir / "alone";
    fs::remove_all(folder);
    Player solo(kind.levels, kind.replays);
    for (int e = 0; e < solo.events(); ++e) solo.play(e, folder / "prefs.json");
    return solos_[key] = {solo.reached, solo.finished};
  }
  std::map<std::pair<int, bool>, Progress> solos_;

  static std::string describe(const std::vector<std::size_t>& order) {
    std::string s;
    for (std::size_t g : order) s += static_cast<char>('A' + g);
    return s;
  }
};

TEST_F(SharedFolder, TwoGamesInEveryOrderKeepTheFurthestProgress) {
  // A short game beside one that colours every level; a replaying one beside a middling one.
  const std::vector<std::vector<Kind>> pairs = {{{1, false}, {5, false}}, {{2, true}, {2, false}}, {{0, false}, {4, false}}};
  for (const auto& kinds : pairs) {
    std::vector<std::size_t> order = grouped(kinds);
    int orders = 0;
    do {  // every interleaving of the two games' events: every order of start, saves and end
      SCOPED_TRACE(describe(order));
      playInOrder(kinds, order);
      ++orders;
      if (HasFailure()) return;
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_GT(orders, 10);
  }
}

TEST_F(SharedFolder, TwelveGamesFastAndSlowKeepTheFurthestProgress) {
  const std::vector<Kind> kinds = {{0, false}, {5, false}, {1, false}, {4, true}, {2, false}, {3, false},
                                   {5, false}, {0, false}, {1, true},  {2, false}, {3, false}, {4, false}};
  std::vector<std::vector<std::size_t>> orders;
  // All start, then each plays to its end in turn: the first to start ends first, then last.
  std::vector<std::size_t> all;
  for (std::size_t g = 0; g < kinds.size(); ++g) all.push_back(g);
  std::vector<std::size_t> rest = grouped(kinds, 1);
  std::vector<std::size_t> firstEndsFirst = all;
  firstEndsFirst.insert(firstEndsFirst.end(), rest.begin(), rest.end());
  std::vector<std::size_t> firstEndsLast = all;
  firstEndsLast.insert(firstEndsLast.end(), rest.rbegin(), rest.rend());
  orders = {firstEndsFirst, firstEndsLast};
  std::vector<std::size_t> shuffled = grouped(kinds);
  std::mt19937 rng(20250611);
  for (int i = 0; i < 16; ++i) {
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    orders.push_back(shuffled);
  }
  for (const auto& order : orders) {
    SCOPED_TRACE(describe(order));
    playInOrder(kinds, order);
    if (HasFailure()) return;
  }
}

TEST_F(SharedFolder, TwelveGamesAtOnceKeepTheFurthestProgress) {
  const fs::path file = dir / "prefs.json";
  std::vector<Player> players;
  for (int g = 0; g < 12; ++g) players.emplace_back(g % 6, g == 4);
  std::vector<std::thread> threads;
  for (std::size_t g = 0; g < players.size(); ++g) {
    threads.emplace_back([&, g] {
      std::mt19937 rng(static_cast<unsigned>(g));
      std::uniform_int_distribution<int> pause(0, 3);
      Player& p = players[g];
      for (int e = 0; e < p.events(); ++e) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(rng)));
        p.play(e, file);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  Progress furthest;
  for (const Player& p : players) {
    furthest.userLevel = std::max(furthest.userLevel, p.reached);
    furthest.finishAll = std::max(furthest.finishAll, p.finished);
  }
  EXPECT_EQ(furthest.userLevel, 5) << "the game that colours all five reaches the last level";
  EXPECT_EQ(furthest.finishAll, 1);
  const Progress end = stored(file);
  EXPECT_EQ(end.userLevel, furthest.userLevel);
  EXPECT_EQ(end.finishAll, furthest.finishAll);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "no temporary file is left";
}

// The page's tabs hear of each other's saves as they happen: a refresh reads the other game's
// progress into this one's store without writing, and leaves this game its own place.
TEST_F(SharedFolder, ARefreshTakesInAnotherGamesSaveAndKeepsThisGamesPlace) {
  const fs::path file = dir / "prefs.json";
  Player a, b;
  a.open(file);
  b.open(file);
  a.prefs->setInt(record::kLevelCount, 1);
  b.prefs->setInt(record::kLevelCount, 3);
  b.prefs->setInt(record::kUserLevel, 4);
  const std::string before = testing::readText(file);
  a.prefs->refresh();
  EXPECT_EQ(testing::readText(file), before) << "a refresh writes nothing";
  EXPECT_EQ(record::userLevel(*a.prefs), 4);
  EXPECT_EQ(record::levelCount(*a.prefs), 1) << "its own pick, not the other game's";
  // What the refresh took in is what the game then saves on: never back to level 1.
  a.prefs->setInt(record::kShunxu, 2);
  Log quiet;
  const Prefs now(file, &quiet);
  EXPECT_EQ(record::userLevel(now), 4);
  EXPECT_EQ(record::levelCount(now), 3) << "the file keeps the place of the game that moved it last";
  EXPECT_EQ(record::shunxu(now), 2);
  a.close();
  b.close();
}

// The level select's clear-all is the one way back: the other game's later saves do not bring the
// cleared progress back, though the progress they make afterwards counts.
TEST_F(SharedFolder, TheClearAllIsTheWholeStores) {
  const fs::path file = dir / "prefs.json";
  Player a, b;
  a.open(file);
  a.prefs->setInt(record::kUserLevel, 4);
  a.prefs->setInt(record::kFinishAllLevel, 1);
  b.open(file);
  a.prefs->deleteAll();
  EXPECT_EQ(testing::readText(file), "{}\n");
  b.prefs->setInt(record::kLevelCount, 2);
  Log quiet;
  {
    const Prefs now(file, &quiet);
    EXPECT_EQ(now.keys(), std::vector<std::string>{"LevelCount"});
  }
  EXPECT_EQ(record::userLevel(*b.prefs), 1) << "the other game reads the cleared store too";
  record::unlockAfter(*b.prefs, 2);
  const Prefs after(file, &quiet);
  EXPECT_EQ(record::userLevel(after), 3);
  EXPECT_EQ(record::finishAllLevel(after), 0);
  a.close();
  b.close();
}

// Real games: a short autoplay run started just before a long one, and a third game opened once
// the long one has unlocked level 4, that sits on the level select (held stopped meanwhile) and
// picks level 1 only after the long one has ended: its save comes last, from a store it read when
// the progress was behind.
TEST_F(SharedFolder, OverlappingRunsOfTheGameKeepTheFurthestProgress) {
  const fs::path data = dir / "data";
  const fs::path pick = dir / "pick.txt";
  std::ofstream(pick) << "299 tap Canvas/ScrollRectPanel/GridLayoutPanel/LevelBtn_1\n";
  auto start = [&](const std::string& args, const std::string& name) {
    const std::string cmd = "exec " + std::string(TINTO_BINARY) + " run --headless --data-dir " + data.string() + " " + args +
                            " >" + (dir / name).string() + " 2>&1";
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    return pid;
  };
  auto finish = [](pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  const pid_t early = start("--autoplay --seconds 40", "early.txt");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const pid_t longRun = start("--autoplay --seconds 130", "long.txt");
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  int level = 0;
  while (level < 4 && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Log quiet;
    quiet.setEchoErrors(false);
    level = record::userLevel(Prefs(data / "prefs.json", &quiet));
  }
  const pid_t late = start("--seconds 300 --input " + pick.string(), "late.txt");
  std::this_thread::sleep_for(std::chrono::seconds(1));  // it has read the store and opened the select
  ::kill(late, SIGSTOP);
  EXPECT_EQ(finish(early), 0) << testing::readText(dir / "early.txt");
  EXPECT_EQ(finish(longRun), 0) << testing::readText(dir / "long.txt");
  const Progress longEnded = stored(data / "prefs.json");
  ::kill(late, SIGCONT);
  EXPECT_EQ(finish(late), 0) << testing::readText(dir / "late.txt");
  ASSERT_GE(level, 4) << "the long run did not unlock level 4 in time";
  EXPECT_EQ(longEnded.userLevel, 5);
  EXPECT_EQ(longEnded.finishAll, 1);
  const std::string kept = testing::readText(data / "prefs.json");
  const Progress end = stored(data / "prefs.json");
  EXPECT_EQ(end.userLevel, 5) << kept;
  EXPECT_EQ(end.finishAll, 1) << kept;
  for (const auto& entry : fs::directory_iterator(data))
    EXPECT_EQ(entry.path().filename().string().find("prefs.json."), std::string::npos) << entry.path();
}

}  // namespace
}  // namespace tinto
