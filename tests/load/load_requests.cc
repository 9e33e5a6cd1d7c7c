/*
 * Builds the request lines of the load run and keeps what they should leave behind. LoadMix draws
 * every choice from one engine seeded in its constructor; Next first asks Scheduled for a request
 * fixed by the index and otherwise draws a weighted Light one. Each request carries its JSON line,
 * a kind to count it by, and optionally the answer the bridge must give, whether it must report an
 * error, and how many package downloads it starts. Along the way LoadMix records saved settings,
 * repaired types, whether collection was asked and the last page log for the test to check;
 * because LoadSetting's expectation depends on earlier saves, requests must be sent in the order
 * Next returns them.
 */
#include "tests/load/load_requests.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

#include "base/script_string.h"
#include "shell/prompt_channel.h"
#include "shell/script_message_channel.h"

namespace tarnivel::load {
namespace {

using Check = ExpectedAnswer::Check;

// SaveSetting and LoadSetting pick among this many names, so names repeat and later saves
// overwrite earlier ones.
constexpr std::size_t kSettingNames = 300;

// Pieces that random texts are made of: what a page may hand over, and what it should not.
const std::vector<std::string> kSpecialPieces = {"\"",
                                                 "'",
                                                 "\\",
                                                 "%",
                                                 "%%",
                                                 "<",
                                                 ">",
                                                 "&",
                                                 "/",
                                                 "\n",
                                                 "\r\n",
                                                 "\t",
                                                 " ",
                                                 "</script>",
                                                 "\\u0041",
                                                 "${x}",
                                                 "');alert(1);//",
                                                 "\")",
                                                 "[",
                                                 "]",
                                                 "{",
                                                 "}",
                                                 ":",
                                                 ","};
const std::vector<std::string> kUtf8Pieces = {
    "银行",         "證書",         "é", "ß", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xF0\x9F\x94\x91",
    "\xEF\xBB\xBF", "\xEF\xBF\xBD", "Ω"};
// NUL appears alone and inside a three-byte piece, so texts can carry embedded NUL bytes.
const std::vector<std::string> kControlPieces = {
    std::string(1, '\0'), "\x01", "\x07", "\x1B", "\x1F", "\x7F", std::string("a\0b", 3)};
// Only Text inserts these; ValidText never uses them.
const std::vector<std::string> kInvalidPieces = {
    "\xFF", "\x80", "\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF8\x88\x80\x80\x80", "\xE4\xB8"};

ExpectedAnswer Expect(Check check, std::string text = {}) {
  return {check, std::move(text)};
}

// What a prompt of the table answers, as far as the run can know it in advance.
ExpectedAnswer PromptExpectation(const std::string& name) {
  // Names not listed get kAny, so only the order of their answers is checked.
  if (name == "check_net") return Expect(Check::kZeroOrOne);
  if (name == "loadxml") return Expect(Check::kExact, "1");  // the served catalogue has items
  if (name == "getmacos" || name == "GetUserAgent" || name == "check_item") {
    return Expect(Check::kNotNull);
  }
  return Expect(Check::kAny);
}

bool IsTableName(const std::vector<std::string_view>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The parts of a prompt's default text, as the prompt channel splits them.
std::vector<std::string> PromptParts(const std::optional<std::string>& default_text) {
  // LoadSetting takes the split from the prompt channel's own splitter rather than splitting here.
  return SplitPromptArguments(default_text);
}

std::string Member(const std::string& name, const std::string& json_value) {
  return JsonString(name) + ":" + json_value;
}

// Values are put in as given, so each must already be JSON text; the order of `members` is kept,
// and none gives "{}".
std::string Object(const std::vector<std::string>& members) {
  std::string text = "{";
  for (size_t i = 0; i < members.size(); ++i) text += (i == 0 ? "" : ",") + members[i];
  return text + "}";
}

// Quiet requests expect neither answer nor error; Answered queues an expected answer, and Refused
// expects one error event.
LoadRequest Quiet(std::string line, std::string kind) {
  LoadRequest request;
  request.line = std::move(line);
  request.kind = std::move(kind);
  return request;
}

LoadRequest Answered(std::string line, std::string kind, ExpectedAnswer answer) {
  LoadRequest request = Quiet(std::move(line), std::move(kind));
  request.answer = std::move(answer);
  return request;
}

LoadRequest Refused(std::string line, std::string kind) {
  LoadRequest request = Quiet(std::move(line), std::move(kind));
  request.error = true;
  return request;
}

// The methods and prompts without a fixed interval: cheap, local, nothing leaves the machine.
const std::vector<std::string> kLightMethods = {"getmacos",     "GetUserAgent",  "check_sys",
                                                "setautostart", "load_settings", "check_keytype",
                                                "lisener_key",  "getkeyinfo"};
// Light maps its choices 10 to 16 onto this list, after the eight methods at 2 to 9.
const std::vector<std::string> kLightPrompts = {
    "getmacos", "GetUserAgent", "Getcollect", "Getdeviceinfo", "getjslog", "loadxml", "check_item"};

}  // namespace

std::string JsonString(const std::string& bytes) {
  std::string text = "\"";
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      text += '\\';
      text += c;
    } else if (byte < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", byte);
      text += escape;
    } else {
      text += c;
    }
  }
  return text + "\"";
}

// `stored` holds what the table already has before the run, so the expected settings start from
// it. Names are drawn until 300 distinct non-empty ones exist; empty draws and duplicates are
// skipped.
LoadMix::LoadMix(std::uint64_t seed, CatalogueShape catalogue,
                 std::map<std::string, std::string> stored)
    : random_(seed), catalogue_(std::move(catalogue)), settings_(std::move(stored)) {
  // Names the assistant reads itself are among them; the catalogue address is not, since a random
  // one could send the run's fetches anywhere.
  setting_names_ = {"lang", "note", "autostart"};
  while (setting_names_.size() < kSettingNames) {
    std::string name = ValidText();
    if (name.empty() || name == "configurl" ||
        std::find(setting_names_.begin(), setting_names_.end(), name) != setting_names_.end()) {
      continue;
    }
    setting_names_.push_back(std::move(name));
  }
}

// An empty kind from Scheduled means nothing is due at this index.
LoadRequest LoadMix::Next(std::size_t index) {
  LoadRequest scheduled = Scheduled(index);
  return scheduled.kind.empty() ? Light() : scheduled;
}

// Checks run in this order, so the first match wins: index 251 fits both fix_sys_single and the
// log slot of OpenOnDesktop, and becomes fix_sys_single. Each thousand thus holds one boxes line,
// one update check, two of each repair, five loadxml, five check_net, 28 desktop opens and 20
// stretch-ending prompts.
LoadRequest LoadMix::Scheduled(std::size_t index) {
  // The requests that download, install or hand something to the desktop come at fixed
  // intervals, so that their rate stays the same however long the run.
  if (index % 1000 == 2) {
    return Quiet("{\"boxes\":[" + std::to_string(Below(4)) + "]}", "odd:boxes");
  }
  if (index % 1000 == 3) return CheckUpdate();
  if (index % 500 == 1) return Repair("fix_sys");
  if (index % 500 == 251) return Repair("fix_sys_single");
  if (index % 200 == 7) return Quiet(Method("loadxml", {}), "method:loadxml");
  if (index % 200 == 107) return LightPrompt("check_net");
  if (index % 100 == 11 || index % 100 == 31 || index % 100 == 51) return OpenOnDesktop(index);
  // Every stretch of requests ends with a prompt, whose answer tells the driver how far the
  // bridge has come.
  if (index % 50 == 49) return LightPrompt(Pick(kLightPrompts));
  return {};
}

LoadRequest LoadMix::Light() {
  static const std::array<int, 19> kWeights = {14, 12, 4, 4, 5, 3, 1, 3,  3, 2,
                                               4,  4,  2, 2, 3, 2, 5, 10, 5};
  std::discrete_distribution<int> choose(kWeights.begin(), kWeights.end());
  const int choice = choose(random_);
  switch (choice) {
    case 0:
      return SaveSetting();
    case 1:
      return LoadSetting();
    case 17:
      return OddName();
    case 18:
      return OddLine();
    default:
      break;
  }
  if (choice < 2 + static_cast<int>(kLightMethods.size())) {
    return LightMethod(kLightMethods[static_cast<size_t>(choice - 2)]);
  }
  return LightPrompt(kLightPrompts[static_cast<size_t>(choice - 2) - kLightMethods.size()]);
}

// Members go into a map, so they are written in key order. "params" may be absent, a text or any
// JSON value; check_sys gets a catalogue type half the time.
LoadRequest LoadMix::LightMethod(const std::string& name) {
  std::map<std::string, std::string> members;
  if (name == "check_sys" && Chance(0.5)) {
    members["params"] = JsonString(Pick(catalogue_.check_types));
  } else if (name == "setautostart" && Chance(0.5)) {
    members["params"] = JsonString("1");
  } else if (Chance(0.6)) {
    members["params"] = Chance(0.85) ? JsonString(Text()) : AnyJsonValue();
  }
  if (Chance(0.3)) members["params1"] = Chance(0.85) ? JsonString(Text()) : AnyJsonValue();
  if (Chance(0.05)) members["extra"] = AnyJsonValue();
  return Quiet(Method(name, members), "method:" + name);
}

// Any Getcollect prompt marks collection as asked, whatever its default.
LoadRequest LoadMix::LightPrompt(const std::string& name) {
  if (name == "Getcollect") collected_ = true;
  std::vector<std::string> members{Member("prompt", JsonString(name))};
  if (name == "check_item" && Chance(0.6)) {
    members.push_back(Member("default", JsonString(Pick(catalogue_.check_flags))));
  } else if (name == "Getcollect" && Chance(0.6)) {
    members.push_back(Member("default", JsonString("203.0.113." + std::to_string(Below(256)))));
  } else if (Chance(0.4)) {
    members.push_back(Member("default", Chance(0.85) ? JsonString(Text()) : AnyJsonValue()));
  }
  return Answered(Object(members), "prompt:" + name, PromptExpectation(name));
}

// Of a hundred draws, 0–4 omit the value, 5–9 give a non-text value, 10–12 a non-text name, 13–16
// a handler that is not recorded and 17–19 the exact handler; the rest use no handler. Only
// handled saves update `settings_`, which holds the last value per name for the final table check.
// The handler match is exact, so "jkeventhandler" and the one with a trailing space do not count.
LoadRequest LoadMix::SaveSetting() {
  std::string name = SettingName();
  std::string value = Text();
  std::map<std::string, std::string> members{{"params", JsonString(name)},
                                             {"params1", JsonString(value)}};
  std::optional<std::string> handler;
  const std::size_t shape = Below(100);
  if (shape < 5) {  // no value: empty text is stored
    members.erase("params1");
    value.clear();
  } else if (shape < 10) {  // a value that is not text: empty text too
    members["params1"] = Pick(std::vector<std::string>{"12", "true", "null", "[\"x\"]", "{}"});
    value.clear();
  } else if (shape < 13) {  // a name that is not text: the empty name
    members["params"] = Pick(std::vector<std::string>{"7", "false", "null", "{\"a\":1}"});
    name.clear();
  } else if (shape < 17) {  // another handler: nothing happens
    handler = Pick(std::vector<std::string>{"Other", "jkeventhandler", "JKEventHandler "});
  } else if (shape < 20) {
    handler = "JKEventHandler";
  }
  const bool handled = !handler || *handler == "JKEventHandler";
  if (handled) settings_[name] = value;
  return Quiet(Method("save_setting", members, handler), "method:save_setting");
}

LoadRequest LoadMix::LoadSetting() {
  std::optional<std::string> default_text;
  std::string default_json;
  const std::size_t shape = Below(100);
  const std::string name = Chance(0.9) ? SettingName() : ValidText();
  if (shape < 5) {
    default_json = "";  // no default text at all
  } else if (shape < 10) {
    default_json = "null";
  } else if (shape < 20) {
    default_text = name;  // no "%": the default is empty text
  } else {
    default_text = name + "%" + ValidText();
    if (shape < 30) default_text = *default_text + "%" + Text();  // a third part is ignored
  }
  if (default_text) default_json = JsonString(*default_text);

  std::vector<std::string> members{Member("prompt", JsonString("load_setting"))};
  if (!default_json.empty()) members.push_back(Member("default", default_json));

  // Names may contain "%", so the looked-up name is the first part of the split rather than
  // `name`.
  const std::vector<std::string> parts = PromptParts(default_text);
  const std::string& asked = parts[0];
  std::string answer = parts.size() > 1 ? parts[1] : std::string();
  auto stored = settings_.find(asked);
  // An empty stored value falls back to the default's second part: with default "note%abc", a
  // stored "" expects "abc" and a stored "x" expects "x".
  if (stored != settings_.end() && !stored->second.empty()) answer = stored->second;
  return Answered(Object(members), "prompt:load_setting",
                  Expect(Check::kExact, ToValidUtf8(answer)));
}

// With the test's shape, Pick chooses among four catalogue types and one random text. A type with
// packages counts that many downloads, "ctl" giving 2, and is recorded as repaired; "params1" is a
// text six times in ten, null once, any JSON value once and absent twice.
LoadRequest LoadMix::Repair(const std::string& method) {
  std::vector<std::string> types;
  for (const auto& [type, packages] : catalogue_.repair_types) types.push_back(type);
  types.push_back(Text());  // most likely no item at all
  const std::string type = Pick(types);

  std::map<std::string, std::string> members{{"params", JsonString(type)}};
  const std::size_t tag = Below(10);
  if (tag < 6) {
    members["params1"] = JsonString(Text());
  } else if (tag == 6) {
    members["params1"] = "null";
  } else if (tag == 7) {
    members["params1"] = AnyJsonValue();
  }
  LoadRequest request = Quiet(Method(method, members), "method:" + method);
  auto packages = catalogue_.repair_types.find(type);
  request.package_downloads = packages == catalogue_.repair_types.end() ? 0 : packages->second;
  if (request.package_downloads > 0) repaired_types_.insert(type);
  return request;
}

LoadRequest LoadMix::CheckUpdate() {
  std::map<std::string, std::string> members;
  const std::size_t shape = Below(4);
  // Shapes 0 to 3 give "1", "0", a random text and no "params".
  if (shape < 3) members["params"] = JsonString(shape == 0 ? "1" : shape == 1 ? "0" : Text());
  return Quiet(Method("check_update", members), "method:check_update");
}

// Each hundred has three slots: 11 opens an address, 31 a catalogue data name (the shape's "none"
// is not among the catalogue's data), and the rest write the page log.
LoadRequest LoadMix::OpenOnDesktop(std::size_t index) {
  if (index % 100 == 11) {
    std::string address = Text();
    if (Chance(0.6)) {
      address = "https://bank.invalid/help?page=" + std::to_string(Below(1000));
    }
    return Quiet(Method("js_open_url", {{"params", JsonString(address)}}), "method:js_open_url");
  }
  if (index % 100 == 31) {
    const std::string name = Chance(0.7) ? Pick(catalogue_.data_names) : Text();
    return Quiet(Method("open_url", {{"params", JsonString(name)}}), "method:open_url");
  }
  const std::string text = Text();
  // An empty log text does not replace the expected page log.
  if (!text.empty()) last_page_log_ = text;
  return Quiet(Method("log", {{"params", JsonString(text)}}), "method:log");
}

// Mangles a real method or prompt name in one of six ways. When the result is still a table name,
// for instance when an empty Text was appended, "?" is added, so the name is never a known one;
// odd prompts therefore expect a null answer, and their name may also be sent as 5 or null.
LoadRequest LoadMix::OddName() {
  static const std::vector<std::string_view> kMethods = ScriptMethodNames();
  static const std::vector<std::string_view> kPrompts = PromptNames();
  const bool prompt = Chance(0.4);
  const std::vector<std::string_view>& names = prompt ? kPrompts : kMethods;
  std::string name = std::string(names[Below(names.size())]);
  switch (Below(6)) {
    case 0:
      std::transform(name.begin(), name.end(), name.begin(), ::toupper);
      break;
    case 1:
      name += " ";
      break;
    case 2:
      name = " " + name;
      break;
    case 3:
      name.pop_back();
      break;
    case 4:
      name += Text();
      break;
    default:
      name = Text();
      break;
  }
  if (IsTableName(names, name)) name += "?";
  if (prompt) {
    const std::size_t shape = Below(10);
    const std::string value = shape == 0 ? "5" : shape == 1 ? "null" : JsonString(name);
    return Answered(Object({Member("prompt", value)}), "odd:prompt name", Expect(Check::kNull));
  }
  switch (Below(5)) {
    case 0:
      return Quiet(Object({Member("message", AnyJsonValue())}), "odd:message body");
    case 1:
      return Quiet(Object({Member("message", Object({Member("methodName", AnyJsonValue())}))}),
                   "odd:method name type");
    case 2:
      return Quiet(Method(Pick(kLightMethods), {}, "Other"), "odd:handler");
    default:
      return Quiet(Method(name, {{"params", JsonString(Text())}}), "odd:method name");
  }
}

LoadRequest LoadMix::OddLine() {
  switch (Below(9)) {
    case 0: {
      std::string garbage = "#" + Text();
      // Newlines are replaced because each request is written as one line; one left inside would
      // split it into two requests.
      std::replace(garbage.begin(), garbage.end(), '\n', ' ');
      return Refused(garbage, "odd:not json");
    }
    case 1:
      return Refused("[" + AnyJsonValue() + "]", "odd:not an object");
    case 2:
      return Refused("{}", "odd:unknown request");
    case 3:
      return Refused("{\"boxes\":3}", "odd:unknown request");
    case 4:
      return Refused("", "odd:not json");
    case 5:
      return Refused(R"({"message":{"methodName":"getmacos")", "odd:not json");
    case 6:
      return Quiet("{\"run\":" + std::to_string(Below(3)) + "}", "odd:run");
    case 7:
      return Quiet("{\"boxes\":[" + std::to_string(Below(5)) + "]}", "odd:boxes");
    default:
      return Refused(Object({Member("other", AnyJsonValue())}), "odd:unknown request");
  }
}

// Builds {"message":{"methodName":…, members…},"handler":…}, with the handler left out when
// absent; member values must already be JSON text.
std::string LoadMix::Method(const std::string& name,
                            const std::map<std::string, std::string>& members,
                            const std::optional<std::string>& handler) {
  std::vector<std::string> body{Member("methodName", JsonString(name))};
  for (const auto& [key, value] : members) body.push_back(Member(key, value));
  std::vector<std::string> request{Member("message", Object(body))};
  if (handler) request.push_back(Member("handler", JsonString(*handler)));
  return Object(request);
}

bool LoadMix::Chance(double probability) {
  return std::bernoulli_distribution(probability)(random_);
}

// Uniform over 0 to `bound` - 1; Text passes the size plus one so an insertion can also land at
// the end.
std::size_t LoadMix::Below(std::size_t bound) {
  return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_);
}

std::string LoadMix::Text() {
  std::string text = ValidText();
  // One text in ten gets one invalid piece at a random position.
  if (Chance(0.1)) text.insert(Below(text.size() + 1), Pick(kInvalidPieces));
  return text;
}

// Usually 0 to 7 pieces, so about one text in eight is empty; one in a hundred has 200 to 2,199
// pieces and one in 2,000 has 16,000. Plain runs are 1 to 6 characters from '0' to 'z', and the
// rest are special, UTF-8 or control pieces in the ratio 3:2:1.
std::string LoadMix::ValidText() {
  std::string text;
  // Mostly a few words; now and then a few kilobytes, rarely 64 KiB.
  std::size_t pieces = Below(8);
  if (Chance(0.01)) pieces = 200 + Below(2000);
  if (Chance(0.0005)) pieces = 16000;
  for (std::size_t i = 0; i < pieces; ++i) {
    const std::size_t kind = Below(20);
    if (kind < 14) {
      for (std::size_t n = 1 + Below(6); n > 0; --n) text += static_cast<char>('0' + Below(75));
    } else if (kind < 17) {
      text += Pick(kSpecialPieces);
    } else if (kind < 19) {
      text += Pick(kUtf8Pieces);
    } else {
      text += Pick(kControlPieces);
    }
  }
  return text;
}

std::string LoadMix::AnyJsonValue() {
  switch (Below(8)) {
    case 0:
      return "null";
    case 1:
      return Chance(0.5) ? "true" : "false";
    case 2:
      // Below(2^30) minus 2^29 gives integers from -536870912 to 536870911.
      return std::to_string(static_cast<long long>(Below(1u << 30)) - (1 << 29));
    case 3:
      return "1.5e300";
    case 4:
      return "[" + JsonString(Text()) + ",1]";
    case 5:
      // Member escapes the key itself, so the random key goes through JsonString as well.
      return Object({Member(Text(), JsonString(Text()))});
    default:
      return JsonString(Text());
  }
}

std::string LoadMix::SettingName() {
  return Pick(setting_names_);
}

}  // namespace tarnivel::load
