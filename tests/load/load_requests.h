// The request mix of the load run: tarnivel-bridge request lines with random names and bodies,
// the requests that download, install or hand something to the desktop at fixed intervals, and a
// model of what the assistant must have stored and answered after each of them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace tarnivel::load {

// What the one answer of a prompt line must be.
struct ExpectedAnswer {
  enum class Check { kAny, kNull, kNotNull, kZeroOrOne, kExact };
  Check check = Check::kAny;
  std::string text;  // for kExact
};

struct LoadRequest {
  std::string line;  // one request line, without its line end (not always JSON)
  // The method or prompt table entry it names ("method:getmacos", "prompt:loadxml"), or the
  // kind of odd request it is ("odd:...").
  std::string kind;
  std::optional<ExpectedAnswer> answer;  // lines answered exactly once
  bool error = false;                    // lines the bridge reports as an error event
  int package_downloads = 0;             // downloads started, each ending in calldequeue()
};

// What the served catalogue offers the mix.
struct CatalogueShape {
  std::map<std::string, int> repair_types;  // type -> number of installer packages it has
  std::vector<std::string> check_types;     // "type" values for check_sys
  std::vector<std::string> check_flags;     // "flag" values for check_item
  std::vector<std::string> data_names;      // "data" names for open_url
};

class LoadMix {
 public:
  // `stored`: the settings the table holds before the run.
  LoadMix(std::uint64_t seed, CatalogueShape catalogue, std::map<std::string, std::string> stored);

  // The request at position `index` of the run.
  LoadRequest Next(std::size_t index);

  // Every setting the run has saved, with its last value: what the settings table must hold.
  const std::map<std::string, std::string>& saved_settings() const { return settings_; }
  // The text of the last "log" with a non-empty text (what the page log must hold), if any.
  const std::optional<std::string>& last_page_log() const { return last_page_log_; }
  // Whether a collection report was asked for: it stores "laststart" itself, with the time.
  bool collected() const { return collected_; }
  // The catalogue types a repair was asked for.
  const std::set<std::string>& repaired_types() const { return repaired_types_; }

 private:
  LoadRequest Scheduled(std::size_t index);
  LoadRequest Light();
  LoadRequest LightMethod(const std::string& name);
  LoadRequest LightPrompt(const std::string& name);
  LoadRequest SaveSetting();
  LoadRequest LoadSetting();
  LoadRequest Repair(const std::string& method);
  LoadRequest CheckUpdate();
  LoadRequest OpenOnDesktop(std::size_t index);
  LoadRequest OddName();
  LoadRequest OddLine();

  std::string Method(const std::string& name, const std::map<std::string, std::string>& members,
                     const std::optional<std::string>& handler = std::nullopt);

  // Random pieces.
  bool Chance(double probability);
  std::size_t Below(std::size_t bound);
  template <typename T>
  const T& Pick(const std::vector<T>& choices) {
    return choices[Below(choices.size())];
  }
  std::string Text();          // a parameter text: mostly short, every kind of byte
  std::string ValidText();     // the same, UTF-8 only
  std::string AnyJsonValue();  // a JSON value of any type, as text
  std::string SettingName();

  std::mt19937_64 random_;
  CatalogueShape catalogue_;
  std::vector<std::string> setting_names_;
  std::map<std::string, std::string> settings_;
  std::optional<std::string> last_page_log_;
  bool collected_ = false;
  std::set<std::string> repaired_types_;
};

// A JSON string literal holding exactly `bytes`: quote, backslash and control characters escaped,
// every other byte (invalid UTF-8 included) as it is.
std::string JsonString(const std::string& bytes);

}  // namespace tarnivel::load
