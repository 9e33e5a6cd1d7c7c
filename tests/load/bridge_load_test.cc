// The load run: 100,000 mixed requests through one tarnivel-bridge session, against a loopback
// server, a scratch dpkg root, a test SKF driver and key probes. The bridge must not crash, its
// memory must stay flat after warm-up, and afterwards the settings table must hold every saved
// setting with its last value. The figures go to standard output and to load-figures.txt.
//
//   ctest --test-dir build -C Load -L load --output-on-failure
//   TARNIVEL_LOAD_REQUESTS=N TARNIVEL_LOAD_SEED=S build/tests/load/bridge_load_test
#include <gtest/gtest.h>
#include <json/reader.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/paths.h"
#include "base/script_string.h"
#include "base/sqlite_handles.h"
#include "settings/settings_store.h"
#include "shell/prompt_channel.h"
#include "shell/script_message_channel.h"
#include "tests/catalogue/catalogue_fixtures.h"
#include "tests/load/bridge_process.h"
#include "tests/load/load_requests.h"
#include "tests/repair/repair_fixtures.h"
#include "tests/support/bridge_session.h"
#include "tests/support/http_test_server.h"
#include "tests/support/temp_home.h"
#include "tests/ukey/ukey_test_support.h"

namespace tarnivel {
namespace {

namespace fs = std::filesystem;
using load::LoadRequest;
using load::MemorySample;

constexpr std::size_t kStretch = 50;        // requests between two waits for answers
constexpr std::size_t kSampleEvery = 1000;  // requests between two memory samples
constexpr int kQuietSeconds = 300;          // longest wait for the next answer
// Memory after warm-up: a leak of a hundred bytes per request shows as more than this over the
// run, while the allocator's own give and take stays well below it.
constexpr long kFlatGrowthKib = 8 * 1024;

std::size_t EnvNumber(const char* name, std::size_t fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::strtoull(value, nullptr, 10) : fallback;
}

// Every row of the settings table, read straight from the file.
std::vector<std::pair<std::string, std::string>> SettingRows(const std::string& path) {
  std::vector<std::pair<std::string, std::string>> rows;
  sqlite3* handle = nullptr;
  sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr);
  const SqliteDatabasePtr db(handle);
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db.get(), "SELECT name, type FROM flag1;", -1, &raw, nullptr) !=
      SQLITE_OK) {
    return rows;
  }
  const SqliteStatementPtr select(raw);
  auto text = [&](int column) {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(select.get(), column));
    return std::string(bytes != nullptr ? bytes : "",
                       static_cast<std::size_t>(sqlite3_column_bytes(select.get(), column)));
  };
  while (sqlite3_step(select.get()) == SQLITE_ROW) rows.emplace_back(text(0), text(1));
  return rows;
}

// Least-squares slope of RSS over requests, in KiB per 10,000 requests.
double SlopePer10k(const std::vector<MemorySample>& samples) {
  double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (const MemorySample& s : samples) {
    const double x = static_cast<double>(s.requests) / 10000.0;
    const double y = static_cast<double>(s.rss_kib);
    n += 1;
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  const double denominator = n * sxx - sx * sx;
  return denominator == 0 ? 0 : (n * sxy - sx * sy) / denominator;
}

// Up to ten names whose values differ between `actual` and `expected`, in a readable form.
std::string Differences(const std::map<std::string, std::string>& actual,
                        const std::map<std::string, std::string>& expected) {
  std::string text;
  int shown = 0;
  auto show = [&](const std::string& name, const std::string* got, const std::string* wanted) {
    if (++shown > 10) return;
    auto quoted = [](const std::string* value) {
      return value == nullptr ? std::string("(none)")
                              : "\"" + EscapeForScriptString(value->substr(0, 120)) + "\"";
    };
    text += "  \"" + EscapeForScriptString(name.substr(0, 80)) + "\": " + quoted(got) +
            ", wanted " + quoted(wanted) + "\n";
  };
  for (const auto& [name, value] : actual) {
    auto other = expected.find(name);
    if (other == expected.end() || other->second != value) {
      show(name, &value, other == expected.end() ? nullptr : &other->second);
    }
  }
  for (const auto& [name, value] : expected) {
    if (actual.count(name) == 0) show(name, nullptr, &value);
  }
  return shown == 0 ? text : std::to_string(shown) + " differences:\n" + text;
}

// What the page receives of a stored text: the settings record escapes control characters, and
// only invalid UTF-8 is replaced on the way.
std::string AsReported(const std::string& text) {
  std::string reported;
  size_t start = 0;
  for (size_t nul = text.find('\0');; nul = text.find('\0', start)) {
    reported += ToValidUtf8(text.substr(start, nul - start));
    if (nul == std::string::npos) break;
    reported += '\0';
    start = nul + 1;
  }
  return reported;
}

class BridgeLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::MakeResourcesFolder(resources_.path());
    InstallKeyProbes();
    testing::MakeScratchDpkgRoot(root_);
    home_.SetEnv("TARNIVEL_DPKG_ROOT", root_);
    ServeCatalogue();
    testing::WriteFile(paths::CacheHome() + "/Velmorant/KAMBRE/page/run.sh", "console.log('x')\n");
  }

  // The first family's probe finds no key, the second one does.
  void InstallKeyProbes() {
    const std::string none = resources_.path() + "/libHDZBUkeyAPI.so";
    const std::string found = resources_.path() + "/libDORV_FT_InterPass3000.so";
    testing::CopyLibrary(testing::TestKeyProbeLibrary(), none);
    testing::CopyLibrary(testing::TestKeyProbeLibrary(), found);
    testing::WriteFile(none + ".answer", "7");
    testing::WriteFile(found + ".answer", "1");
  }

  std::string SkfDriver() {
    testing::FakeKey key;
    key.sign_certificates = {{"Sign1", testing::MakeDerCertificate({})}};
    return testing::InstallFakeKey(files_.path() + "/skf", key);
  }

  // An installer element for a package served by the loopback server.
  std::string Package(const std::string& name, bool true_digest = true) {
    const std::string deb =
        testing::BuildDeb(files_.path(), name, "1.0", {{"opt/tarnivel-load/" + name, name + "\n"}});
    const std::string bytes = testing::ReadFile(deb);
    server_.Route("/packages/" + name + ".deb", {200, bytes});
    const std::string md5 = testing::Md5Hex(true_digest ? bytes : bytes + "x");
    return "<installer md5=\"" + md5 + "\" local=\"" + server_.Url("/packages/" + name + ".deb") +
           "\"/>";
  }

  void ServeCatalogue() {
    const std::string present = files_.path() + "/present.txt";
    testing::WriteFile(present, "installed\n");
    const std::string file =
        "<file local=\"" + present + "\" md5=\"" + testing::Md5Hex("installed\n") + "\"/>";
    const std::string update = testing::ReadFile(testing::BuildDeb(
        files_.path(), "tarnivel-load-update", "2.0", {{"opt/tarnivel-load/update", "2\n"}}));
    server_.Route("/update/tarnivel_2.0.deb", {200, update});
    const std::string update_url = server_.Url("/update/tarnivel_2.0.deb");
    // The installed executable differs from the catalogue's: every check finds an update.
    testing::WriteFile(files_.path() + "/app/Tarnivel", "the build installed before\n");

    const std::string catalogue =
        "<catalogue>"
        "<data name=\"help\">https://bank.invalid/help</data>"
        "<data name=\"faq\">https://bank.invalid/faq?a=1&amp;b=2</data>"
        "<appinfo imperative=\"0\"><installer md5=\"" +
        testing::Md5Hex(update) + "\">" + update_url + "</installer><detect remote=\"" +
        update_url + "\" md5=\"" + testing::Md5Hex("the current build\n") +
        "\" version=\"2.0\" type=\"0\"/></appinfo>"
        "<item type=\"ctl\" flag=\"1\" name=\"Control\">" +
        Package("tarnivel-load-ctl-a") + Package("tarnivel-load-ctl-b") + file +
        "</item>"
        "<item type=\"drv\" flag=\"2\" name=\"Driver\">" +
        Package("tarnivel-load-drv") + "<file local=\"" + files_.path() +
        "/missing.txt\" md5=\"00\"/></item>"
        "<item type=\"bad\" flag=\"2\" name=\"Bad digest\">" +
        Package("tarnivel-load-bad", false) +
        "</item>"
        "<item type=\"gone\" flag=\"3\" name=\"Gone\"><installer md5=\"00\" local=\"" +
        server_.Url("/packages/none.deb") +
        "\"/></item>"
        "<item cls=\"key\" name=\"Key\" type=\"FT\" keyid=\"0x096E0603\"/>"
        "</catalogue>";
    server_.Route("/catalogue.txt", {200, testing::SealForTests(catalogue)});
    catalogue_url_ = server_.Url("/catalogue.txt");
    ASSERT_TRUE(ModifyType("configurl", catalogue_url_));
    // A stored language: the start stores one of its own only when there is none.
    ASSERT_TRUE(ModifyType("lang", "2"));
  }

  load::CatalogueShape Shape() const {
    return {{{"ctl", 2}, {"drv", 1}, {"bad", 1}, {"gone", 1}},
            {"ctl", "drv", "bad", "gone", "none"},
            {"1", "2", "3", "9"},
            {"help", "faq", "none"}};
  }

  std::vector<std::string> BridgeArguments() {
    return {"--resources",
            resources_.path(),
            "--installed-executable",
            files_.path() + "/app/{local}",
            "--skf-driver",
            "ft=" + SkfDriver(),
            "--idle",
            "600"};
  }

  testing::TempHome home_;
  testing::TempDir resources_;
  testing::TempDir files_;
  const std::string root_ = files_.path() + "/root";
  testing::HttpTestServer server_;
  std::string catalogue_url_;
};

struct RunFigures {
  std::size_t requests = 0;
  double seconds = 0;
  std::vector<MemorySample> samples;
  std::map<std::string, std::size_t> sent;
  load::EventTally tally;
  std::size_t settings_rows = 0;
};

void WriteFigures(const RunFigures& figures, std::size_t warm_up, std::ostream& out) {
  out << "tarnivel-bridge load run: " << figures.requests << " requests in " << std::fixed
      << std::setprecision(1) << figures.seconds << " s ("
      << static_cast<double>(figures.requests) / figures.seconds << " per second)\n";
  out << "requests sent by kind:\n";
  for (const auto& [kind, count] : figures.sent) out << "  " << kind << ": " << count << "\n";
  out << "events: " << figures.tally.lines << " lines, " << figures.tally.answers << " answers, "
      << figures.tally.errors << " errors, " << figures.tally.opens << " desktop opens, "
      << figures.tally.boxes << " message boxes\n";
  out << "page callbacks by function:\n";
  for (const auto& [name, count] : figures.tally.callbacks) {
    out << "  " << name << ": " << count << "\n";
  }
  out << "settings rows afterwards: " << figures.settings_rows << "\n";
  out << "memory (requests answered: RSS KiB, peak KiB, threads):\n";
  for (const MemorySample& s : figures.samples) {
    if (s.requests % 5000 != 0 && &s != &figures.samples.back() && s.requests != warm_up) continue;
    out << "  " << std::setw(7) << s.requests << ": " << s.rss_kib << ", " << s.peak_rss_kib << ", "
        << s.threads << "\n";
  }
}

TEST_F(BridgeLoad, MixedRequestsLeaveNoCrashFlatMemoryAndConsistentSettings) {
  const std::size_t total = EnvNumber("TARNIVEL_LOAD_REQUESTS", 100000);
  const std::size_t seed = EnvNumber("TARNIVEL_LOAD_SEED", 20240611);
  const std::size_t warm_up = total / 10 / kSampleEvery * kSampleEvery;
  load::LoadMix mix(seed, Shape(), {{"configurl", catalogue_url_}, {"lang", "2"}});
  load::BridgeProcess bridge(TARNIVEL_BRIDGE_PATH, BridgeArguments());

  RunFigures figures;
  figures.requests = total;
  std::size_t expected_answers = 0;
  std::size_t expected_errors = 0;
  std::size_t package_downloads = 0;
  std::size_t answers_before_last_stretch = 0;
  const auto start = std::chrono::steady_clock::now();
  const long long started_at = static_cast<long long>(std::time(nullptr));
  for (std::size_t index = 0; index < total; ++index) {
    const LoadRequest request = mix.Next(index);
    ++figures.sent[request.kind];
    expected_answers += request.answer ? 1 : 0;
    expected_errors += request.error ? 1 : 0;
    package_downloads += static_cast<std::size_t>(request.package_downloads);
    ASSERT_TRUE(bridge.Send(request)) << "the bridge stopped reading at request " << index << "\n"
                                      << bridge.DiagnosticsTail();
    if ((index + 1) % kStretch != 0) continue;
    // At most two stretches in flight: the bridge's input queue stays short.
    ASSERT_TRUE(bridge.WaitForAnswers(answers_before_last_stretch, kQuietSeconds))
        << "no answer for " << kQuietSeconds << " s at request " << index << "\n"
        << bridge.DiagnosticsTail();
    answers_before_last_stretch = expected_answers;
    if ((index + 1) % kSampleEvery == 0) {
      ASSERT_TRUE(bridge.WaitForAnswers(expected_answers, kQuietSeconds));
      figures.samples.push_back(bridge.Sample(index + 1));
      if ((index + 1) % (10 * kSampleEvery) == 0) {
        std::cerr << "load: " << index + 1 << " requests, RSS " << figures.samples.back().rss_kib
                  << " KiB\n";
      }
    }
  }
  const int status = bridge.Finish();
  figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  figures.tally = bridge.Tally();
  const load::EventTally& tally = figures.tally;

  // No crash, and every line read, answered and reported as the requests asked for.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status << "\n"
                                                             << bridge.DiagnosticsTail();
  EXPECT_EQ(tally.unreadable_lines, 0u);
  EXPECT_EQ(tally.answers, expected_answers);
  EXPECT_EQ(tally.answer_mismatches, 0u);
  for (const std::string& example : tally.mismatch_examples) ADD_FAILURE() << example;
  EXPECT_EQ(tally.errors, expected_errors);
  EXPECT_EQ(tally.critical_diagnostics, 0u);
  for (const std::string& example : tally.critical_examples) ADD_FAILURE() << example;
  for (std::string_view name : ScriptMethodNames()) {
    EXPECT_GT(figures.sent["method:" + std::string(name)], 0u) << name;
  }
  for (std::string_view name : PromptNames()) {
    EXPECT_GT(figures.sent["prompt:" + std::string(name)], 0u) << name;
  }

  // Every package download ended once, and installs ran into the scratch root without leaving
  // its database half done.
  const auto callbacks = [&](const std::string& name) {
    auto found = tally.callbacks.find(name);
    return found == tally.callbacks.end() ? std::size_t{0} : found->second;
  };
  EXPECT_EQ(callbacks("calldequeue"), package_downloads);
  if (total >= 1000) {
    EXPECT_GT(callbacks("fix_all_callback"), 0u);
    EXPECT_GT(callbacks("fix_single_callback"), 0u);
  }
  const std::map<std::string, std::vector<std::string>> kPackagesOfType = {
      {"ctl", {"tarnivel-load-ctl-a", "tarnivel-load-ctl-b"}}, {"drv", {"tarnivel-load-drv"}}};
  for (const auto& [type, packages] : kPackagesOfType) {
    for (const std::string& package : packages) {
      EXPECT_EQ(testing::InstalledVersion(root_, package),
                mix.repaired_types().count(type) ? "1.0" : "")
          << package;
    }
  }
  EXPECT_EQ(testing::InstalledVersion(root_, "tarnivel-load-bad"), "");
  EXPECT_TRUE(testing::RunScratchDpkg(root_, {"--audit"}));
  // Every order has ended, and each package file went with it.
  if (fs::exists(home_.data_dir() + "/packages")) {
    for (const fs::directory_entry& entry :
         fs::directory_iterator(home_.data_dir() + "/packages")) {
      ADD_FAILURE() << "left behind: " << entry.path();
    }
  }

  // The settings table holds every saved setting once, with its last value.
  const auto rows = SettingRows(SettingsDatabasePath());
  figures.settings_rows = rows.size();
  std::map<std::string, std::string> stored;
  for (const auto& [name, value] : rows) {
    EXPECT_TRUE(stored.emplace(name, value).second) << "two rows for " << name;
  }
  // Collection reports keep the time of the last one; nothing else of the assistant's own is
  // written while the run lasts.
  if (mix.collected()) {
    ASSERT_EQ(stored.count("laststart"), 1u);
    const long long last_start = std::strtoll(stored["laststart"].c_str(), nullptr, 10);
    EXPECT_GE(last_start, started_at);
    EXPECT_LE(last_start, static_cast<long long>(std::time(nullptr)));
    stored.erase("laststart");
  }
  EXPECT_EQ(stored.size(), mix.saved_settings().size());
  EXPECT_EQ(Differences(stored, mix.saved_settings()), "");
  // ... and a new session reads the same.
  const testing::BridgeResult reread = testing::RunBridge(
      {testing::MethodRequest("load_settings")}, {"--no-load", "--resources", resources_.path()});
  ASSERT_EQ(reread.Callbacks().size(), 1u);
  const std::string script = reread.Callbacks()[0];
  const std::string prefix = "UpdateSettings_Now(";
  ASSERT_EQ(script.rfind(prefix, 0), 0u);
  Json::Value reported;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  ASSERT_TRUE(reader->parse(script.data() + prefix.size(), script.data() + script.size() - 1,
                            &reported, nullptr));
  reported.removeMember("laststart");
  std::map<std::string, std::string> reported_settings;
  for (const std::string& name : reported.getMemberNames()) {
    reported_settings[name] = reported[name].asString();
  }
  std::map<std::string, std::string> expected_report;
  for (const auto& [name, value] : mix.saved_settings()) {
    expected_report[AsReported(name)] = AsReported(value);
  }
  EXPECT_EQ(Differences(reported_settings, expected_report), "");

  // The page log holds the text of the last "log".
  if (mix.last_page_log()) {
    EXPECT_EQ(testing::ReadFile(paths::DocumentsDir() + "/velmorantLog.txt"), *mix.last_page_log());
  }

  // Memory: flat after warm-up.
  std::vector<MemorySample> after_warm_up;
  for (const MemorySample& s : figures.samples) {
    if (s.requests >= warm_up) after_warm_up.push_back(s);
  }
  std::ostringstream report;
  WriteFigures(figures, warm_up, report);
  if (after_warm_up.size() >= 2) {
    long highest = 0;
    for (const MemorySample& s : after_warm_up) highest = std::max(highest, s.rss_kib);
    const long growth = after_warm_up.back().rss_kib - after_warm_up.front().rss_kib;
    report << "after warm-up (" << warm_up << " requests): RSS " << after_warm_up.front().rss_kib
           << " KiB -> " << after_warm_up.back().rss_kib << " KiB (" << growth << " KiB), highest "
           << highest << " KiB, slope " << std::setprecision(1) << SlopePer10k(after_warm_up)
           << " KiB per 10,000 requests\n";
    EXPECT_LE(growth, kFlatGrowthKib);
    EXPECT_LE(highest - after_warm_up.front().rss_kib, kFlatGrowthKib);
  }
  std::cout << report.str();
  std::ofstream(TARNIVEL_LOAD_FIGURES) << report.str();
}

}  // namespace
}  // namespace tarnivel
