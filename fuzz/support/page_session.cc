/*
 * Points the page-host and controller globals at this session's own recording host and view
 * controller, so the dispatch code under fuzzing hands its scripts to the recorder, and
 * TakeScripts drains what was recorded. LoadSampleCatalogue writes a file into the resources
 * folder, builds a catalogue document around it and loads that into the catalogue globals. The two
 * UTF-8 checks let fuzzers tell which text should reach the page unchanged.
 */
#include "fuzz/support/page_session.h"

#include <glib.h>

#include "base/paths.h"
#include "base/script_string.h"
#include "catalogue/catalogue.h"
#include "probes/system_probes.h"
#include "tests/support/temp_home.h"
#include "trust/catalogue_document.h"

namespace tarnivel::fuzzing {

PageSession::PageSession() {
  // The state the load sequence leaves, without its catalogue fetch and privileged runner.
  g_control = &controller_;
  g_wk = &host_;
}

PageSession::~PageSession() {
  // Cleared only while it still points at this host, so a newer session that has since taken the
  // global keeps it.
  if (g_wk == &host_) g_wk = nullptr;
}

std::vector<std::string> PageSession::TakeScripts() {
  // Copied before the recorder is cleared, so the returned scripts survive the clear.
  std::vector<std::string> scripts = host_.scripts();
  host_.clear();
  return scripts;
}

void LoadSampleCatalogue() {
  const std::string present = paths::ResourcesDir() + "/present.bin";
  testing::WriteFile(present, "a component's file");
  // The first item pairs the file with its own digest; the second names a file that is never
  // written, and the third pairs the written file with another digest.
  const std::string md5 = getFileMD5WithPath(present);
  const std::string missing = paths::ResourcesDir() + "/missing.bin";
  const std::string document =
      "<catalogue>"
      "<data name=\"help\">https://bank.invalid/help</data>"
      "<appinfo><detect remote=\"http://127.0.0.1:9/t.deb\" md5=\"00\" version=\"9\" type=\"0\"/>"
      "</appinfo>"
      "<item type=\"1\" flag=\"a\" name=\"Control &quot;A&quot;\">"
      "<installer md5=\"00\" local=\"http://127.0.0.1:9/a.deb\"/>"
      "<file local=\"" +
      present + "\" md5=\"" + md5 +
      "\"/></item>"
      "<item type=\"2\" flag=\"b\" name=\"Driver\">"
      "<installer local=\"http://downloads.tarnivel.invalid/b.deb\"/>"
      "<file local=\"" +
      missing + "\" md5=\"" + md5 +
      "\"/></item>"
      "<item type=\"1\" flag=\"c\" name=\"Changed\">"
      "<file local=\"" +
      present +
      "\" md5=\"ffffffffffffffffffffffffffffffff\"/></item>"
      "<item cls=\"key\" type=\"k1\" flag=\"d\" keyid=\"0x096E0201\" name=\"Key\"/>"
      "</catalogue>";
  // LoadCatalogueDocument fills g_XMLinfo from the document, and its result becomes g_sItemStr.
  g_sItemStr = LoadCatalogueDocument(document, g_XMLinfo);
}

bool IsUtf8WithNul(std::string_view text) {
  return IsUtf8Text(text);
}

bool IsUtf8(std::string_view text) {
  // With an explicit length, g_utf8_validate rejects any NUL byte, which is what sets this apart
  // from IsUtf8WithNul.
  return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

}  // namespace tarnivel::fuzzing
