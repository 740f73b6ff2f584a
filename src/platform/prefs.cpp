#include "platform/prefs.h"

#include "platform/decimal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

namespace tinto {

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

std::string osReason(int err) { return std::strerror(err); }

// "an array", "a boolean", "null": a JSON value's kind, for messages.
std::string kindOf(const json& v) {
  if (v.is_null()) return "null";
  const std::string type = v.type_name();
  return (v.is_array() || v.is_object() ? "an " : "a ") + type;
}

json floatJson(float f) { return json(shortestDecimal(f)); }

// Keys and strings must be valid UTF-8 to go into a JSON file at all.
bool encodable(const std::string& s) {
  // In its default strict mode dump() throws on invalid UTF-8, so a trial dump is the test.
  try {
    (void)json(s).dump();
    return true;
  } catch (const json::exception&) {
    return false;
  }
}

// Reads a whole file. Absent (or a path through a non-folder): nullopt and `err` 0; unreadable:
// nullopt and `err` the OS error.
std::optional<std::string> readFile(const fs::path& file, int& err) {
  err = 0;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT && errno != ENOTDIR) err = errno;
    return std::nullopt;
  }
  std::string text;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = errno;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

// Turns file text into values; returns what is wrong with it, or an empty string.
std::string parseStore(const std::string& text, std::map<std::string, Prefs::Value>& out) {
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::parse_error& e) {
    // Other library errors land in the next handler, such as a number like 1e999 that overflows a
    // double.
    return "parse error at byte " + std::to_string(e.byte);
  } catch (const json::exception& e) {
    return e.what();
  }
  if (!doc.is_object()) return "not a JSON object but " + kindOf(doc);
  // Entries go into `out` as they are met, so a refused one leaves those before it behind; load()
  // clears the map on any problem.
  for (const auto& [key, v] : doc.items()) {
    const std::string name = "value of \"" + key + "\"";
    constexpr auto kIntMin = std::numeric_limits<std::int32_t>::min();
    constexpr auto kIntMax = std::numeric_limits<std::int32_t>::max();
    // Must come before is_number_integer(), which is true for unsigned values too: read as int64,
    // 18446744073709551615 would turn into -1 and pass the range check.
    if (v.is_number_unsigned()) {
      const auto u = v.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(kIntMax)) return name + " " + v.dump() + " is beyond the 32-bit integer range";
      out[key] = static_cast<std::int32_t>(u);
    } else if (v.is_number_integer()) {
      const auto i = v.get<std::int64_t>();
      if (i < kIntMin || i > kIntMax) return name + " " + v.dump() + " is beyond the 32-bit integer range";
      out[key] = static_cast<std::int32_t>(i);
    } else if (v.is_number_float()) {
      const auto d = v.get<double>();
      // Decimals just above the largest float still round to it; only beyond the halfway point
      // to 2^128 would they become infinity.
      if (!std::isfinite(d) || std::fabs(d) >= std::ldexp(1.0, 128) - std::ldexp(1.0, 103)) {
        return name + " " + v.dump() + " is beyond the float range";
      }
      // Converting a double outside float's range is undefined, so clamp first: 3.4028235e38 lies
      // just above the largest float and becomes it, while 3.5e38 was refused above.
      constexpr float kFloatMax = std::numeric_limits<float>::max();
      const auto limit = static_cast<double>(kFloatMax);
      out[key] = d > limit ? kFloatMax : d < -limit ? -kFloatMax : static_cast<float>(d);
    } else if (v.is_string()) {
      out[key] = v.get<std::string>();
    } else {
      return name + " is " + kindOf(v) + ", not an integer, float or string";
    }
  }
  return {};
}

std::string serialize(const std::map<std::string, Prefs::Value>& values) {
  json doc = json::object();  // std::map underneath: keys come out sorted
  for (const auto& [key, value] : values) {
    // A type added to Value needs its own branch here, or the final std::get throws.
    if (const auto* i = std::get_if<std::int32_t>(&value)) doc[key] = *i;
    else if (const auto* f = std::get_if<float>(&value)) doc[key] = floatJson(*f);
    else doc[key] = std::get<std::string>(value);
  }
  return doc.dump(2) + "\n";
}

// Writes `text` to `file` through `<file>.tmp` and a rename, flushing the data and then the
// folder, so a crash at any point leaves the old file or the new one. Returns the fault, or "".
std::string writeAtomically(const fs::path& file, const std::string& text) {
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return "cannot create folder " + folder.string() + " (" + ec.message() + ")";

  const fs::path tmp = fs::path(file.string() + ".tmp");
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return "cannot open " + tmp.string() + " (" + osReason(errno) + ")";
  auto fail = [&](const std::string& what, int err, bool open) {
    if (open) ::close(fd);
    ::unlink(tmp.c_str());
    return "cannot " + what + " (" + osReason(err) + ")";
  };
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("write " + tmp.string(), errno, true);
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return fail("flush " + tmp.string() + " to disk", errno, true);
  if (::close(fd) != 0) return fail("close " + tmp.string(), errno, false);
  if (::rename(tmp.c_str(), file.c_str()) != 0) {
    return fail("rename " + tmp.string() + " to " + file.string(), errno, false);
  }
  // The rename itself is only durable once the folder's entry is on disk.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return "cannot open folder " + folder.string() + " to flush it (" + osReason(errno) + ")";
  const int synced = ::fsync(dir);
  const int err = errno;
  ::close(dir);
  if (synced != 0) return "cannot flush folder " + folder.string() + " to disk (" + osReason(err) + ")";
  return {};
}

}  // namespace

Prefs::Prefs(std::filesystem::path file, Log* log) : file_(std::move(file)), log_(log) { load(); }

void Prefs::load() {
  int err = 0;
  const std::optional<std::string> text = readFile(file_, err);
  std::string problem;
  if (text) {
    problem = parseStore(*text, values_);
  } else if (err != 0) {
    problem = "cannot be read: " + osReason(err);
  }
  if (problem.empty()) return;

  // Never delete what might be a child's progress: move it aside for someone to rescue.
  values_.clear();
  std::string message = "preferences file " + file_.string() + " is damaged (" + problem + "); ";
  for (int n = 1;; ++n) {
    const fs::path copy = fs::path(file_.string() + ".damaged-" + std::to_string(n));
    std::error_code ec;
    if (fs::exists(fs::symlink_status(copy, ec))) continue;
    if (::rename(file_.c_str(), copy.c_str()) == 0) {
      damagedCopy_ = copy;
      message += "kept it as " + copy.string();
    } else {
      message += "could not keep it aside as " + copy.string() + " (" + osReason(errno) + ")";
    }
    break;
  }
  report(message + "; starting from an empty store");
}

void Prefs::report(const std::string& message) {
  lastError_ = message;
  if (log_ != nullptr) log_->error(message);
}

void Prefs::save() {
  if (file_.empty()) return;
  const std::string fault = writeAtomically(file_, serialize(values_));
  if (fault.empty()) {
    lastWriteError_.clear();
    return;
  }
  const std::string message = "could not save preferences file " + file_.string() + ": " + fault +
                              "; the change is kept in memory only";
  lastError_ = message;
  // A full disk or a read-only folder fails every write the same way; say so once, not each time.
  if (message == lastWriteError_) return;
  lastWriteError_ = message;
  if (log_ != nullptr) log_->error(message);
}

std::int32_t Prefs::getInt(const std::string& key, std::int32_t def) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return def;
  // No conversion between types: a 3 in the file loads as an int, so getFloat() on it gives `def`,
  // while 3.0 loads as a float.
  const auto* v = std::get_if<std::int32_t>(&it->second);
  return v != nullptr ? *v : def;
}

float Prefs::getFloat(const std::string& key, float def) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return def;
  const auto* v = std::get_if<float>(&it->second);
  return v != nullptr ? *v : def;
}

std::string Prefs::getString(const std::string& key, const std::string& def) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return def;
  const auto* v = std::get_if<std::string>(&it->second);
  return v != nullptr ? *v : def;
}

void Prefs::setInt(const std::string& key, std::int32_t value) {
  // Checked before the map changes: a bad key inside it would make dump() throw on every later
  // save, whichever key was being set.
  if (!encodable(key)) {
    report("preferences key is not valid UTF-8; not stored");
    return;
  }
  values_[key] = value;
  save();
}

void Prefs::setFloat(const std::string& key, float value) {
  if (!encodable(key)) {
    report("preferences key is not valid UTF-8; not stored");
    return;
  }
  // The library writes non-finite numbers as null, which parseStore() refuses, and one refused
  // entry condemns the whole store on the next opening.
  if (!std::isfinite(value)) {
    report("preferences value of \"" + key + "\" is not a finite number; not stored");
    return;
  }
  values_[key] = value;
  save();
}

void Prefs::setString(const std::string& key, std::string value) {
  if (!encodable(key)) {
    report("preferences key is not valid UTF-8; not stored");
    return;
  }
  if (!encodable(value)) {
    report("preferences value of \"" + key + "\" is not valid UTF-8; not stored");
    return;
  }
  values_[key] = std::move(value);
  save();
}

bool Prefs::hasKey(const std::string& key) const { return values_.count(key) != 0; }

void Prefs::deleteKey(const std::string& key) {
  values_.erase(key);
  // Writes even when the key was absent, which also retries an earlier failed write.
  save();
}

void Prefs::deleteAll() {
  values_.clear();
  save();
}

std::vector<std::string> Prefs::keys() const {
  // A copy, so the caller may delete keys while looping over it.
  std::vector<std::string> out;
  out.reserve(values_.size());
  for (const auto& entry : values_) out.push_back(entry.first);
  return out;
}

}  // namespace tinto
