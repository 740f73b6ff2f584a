// The debug and error log. Game code writes plain messages; the log stamps them with the virtual
// time, keeps them for tests to read, and forwards them to an optional line sink (the app writes
// `T DEBUG message` lines to log.txt) and, for errors, to standard error.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tinto {

class Log {
 public:
  enum class Level { Debug, Error };
  struct Entry {
    double time;
    Level level;
    std::string message;
  };
  using Sink = std::function<void(const Entry&)>;

  /// Writes a debug message.
  void debug(std::string message) { write(Level::Debug, std::move(message)); }
  /// Writes an error message.
  void error(std::string message) { write(Level::Error, std::move(message)); }
  /// Every entry written so far, oldest first (the latest `setKept` of them).
  const std::vector<Entry>& entries() const { return entries_; }
  /// Keeps only the latest `max` entries in memory; the sink still sees every one. The app's
  /// engine, left running for hours, keeps a window; tests keep all (the default).
  void setKept(std::size_t max) { kept_ = max; }
  /// True when some entry's message equals `message` exactly.
  bool contains(const std::string& message) const;
  /// How many entries carry exactly `message`.
  int count(const std::string& message) const;
  /// Forgets the kept entries (the sink has already seen them).
  void clear() { entries_.clear(); }
  /// The virtual time stamped on later entries.
  void setTime(double seconds) { time_ = seconds; }
  /// Forwards every later entry to `sink` (empty: none).
  void setSink(Sink sink) { sink_ = std::move(sink); }
  /// Whether errors are also printed to standard error (on by default, off in most tests).
  void setEchoErrors(bool echo) { echoErrors_ = echo; }
  /// One entry as a log.txt line, without the newline: `0.300 DEBUG message`.
  static std::string format(const Entry& e);

 private:
  void write(Level level, std::string message);

  std::vector<Entry> entries_;
  Sink sink_;
  double time_ = 0;
  bool echoErrors_ = true;
  std::size_t kept_ = SIZE_MAX;
};

}  // namespace tinto
