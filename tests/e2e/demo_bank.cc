/*
 * Builds the demo bank fixture and the page helpers its tests share. SetUp empties the
 * process-wide catalogue model, starts the loopback server over the scratch folder's www
 * directory, builds the demo world around that server's address, points the stored settings at the
 * world's catalogue and sets the dpkg root for the window. The page helpers build JavaScript
 * around Row's selector, run it with PageWindow::Evaluate and poll with RunUntil until the page
 * reports the wanted value. Screenshot gives the engine time to paint, then captures the window,
 * through GDK on X11 and through WebKit's own snapshot elsewhere.
 */
#include "tests/e2e/demo_bank.h"

#include <filesystem>
#include <iostream>
#include <memory>

#include "base/glib_handles.h"
#include "catalogue/catalogue.h"
#include "platform/linux/linux_services.h"
#include "settings/settings_store.h"
#include "shell/gtk/screenshot.h"

namespace tarnivel::testing {

// The row's data-key is the type followed by "#1", so Row("demokey") selects
// li[data-key="demokey#1"]; the type is pasted in unescaped and must hold no quote of either kind.
std::string Row(const std::string& type) {
  return "document.querySelector('#components-list li[data-key=\"" + type + "#1\"]')";
}

// JsonCpp writes a string value as a JSON string literal with its escapes, which JavaScript also
// reads as a string literal.
std::string Quoted(const std::string& text) {
  return Json::Value(text).toStyledString();
}

void DemoBankTest::SetUp() {
  // The catalogue model is process-wide and a load only adds to it: each test starts afresh,
  // as each start of the assistant does.
  g_XMLinfo = CXMLinfo{};
  g_sItemStr.reset();
  // The server must exist before the world, which takes the server's base address.
  server_ = std::make_unique<demo::DemoServer>(folder_.path() + "/www", kDemoPace);
  world_ = std::make_unique<demo::DemoWorld>(folder_.path(), TARNIVEL_BUILD_RESOURCES_DIR,
                                             server_->BaseUrl());
  // The window reads its catalogue from this address, and lang "2" selects the English texts that
  // most tests compare against.
  ASSERT_TRUE(ModifyType("configurl", world_->catalogue_url()));
  ASSERT_TRUE(ModifyType("lang", "2"));
  home_.SetEnv("TARNIVEL_DPKG_ROOT", world_->dpkg_root());
}

platform::Services DemoBankTest::WindowServices() {
  return platform::LinuxServices(QuietServices().message_boxes);
}

std::string DemoBankTest::State(PageWindow& page, const std::string& type) {
  return page.Evaluate(Row(type) + ".getAttribute('data-state')").asString();
}

bool DemoBankTest::WaitForState(PageWindow& page, const std::string& type, const std::string& state,
                                int timeout_ms) {
  // Polls the row's data-state until it equals `state`, for at most `timeout_ms` (20000 ms unless
  // given).
  return RunUntil([&] { return State(page, type) == state; }, timeout_ms);
}

bool DemoBankTest::WaitForCheck(PageWindow& page) {
  return RunUntil([&] {
    // The length test is needed because every() is true on an empty list, which would pass before
    // any row exists.
    return page
        .Evaluate(
            "Array.prototype.every.call("
            "document.querySelectorAll('#components-list li'), function (li) {"
            "  var s = li.getAttribute('data-state');"
            "  return s !== 'unknown' && s !== 'checking'; })"
            " && document.querySelectorAll('#components-list li').length > 0")
        .asBool();
  });
}

void DemoBankTest::Click(PageWindow& page, const std::string& element) {
  // The wrapper returns true so Evaluate gets a value back; `element` is any JavaScript expression
  // that yields an element.
  page.Evaluate("(function () { " + element + ".click(); return true; })()");
}

namespace {

struct CairoSurfaceDestroy {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using CairoSurfacePtr = std::unique_ptr<cairo_surface_t, CairoSurfaceDestroy>;

// A Wayland client cannot read its window back from the compositor (GDK hands out a blank
// picture there): the picture is then the engine's own snapshot of the page's visible part.
bool SaveEngineSnapshot(WebKitWebView* view, const std::string& path) {
  // Shared so the result stays alive whichever of the callback and the wait ends last.
  struct Outcome {
    bool done = false;
    CairoSurfacePtr surface;
  };
  auto outcome = std::make_shared<Outcome>();
  webkit_web_view_get_snapshot(
      view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // The callback owns the heap copy of the shared pointer passed as user data and frees it
        // on return.
        std::unique_ptr<std::shared_ptr<Outcome>> out(static_cast<std::shared_ptr<Outcome>*>(data));
        GErrorPtr error;
        (*out)->surface.reset(
            webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, error.out()));
        (*out)->done = true;
      },
      std::make_unique<std::shared_ptr<Outcome>>(outcome).release());
  // If the wait runs out, `done` stays false and the surface stays empty, so the function returns
  // false.
  RunUntil([&] { return outcome->done; });
  return outcome->surface != nullptr &&
         cairo_surface_write_to_png(outcome->surface.get(), path.c_str()) == CAIRO_STATUS_SUCCESS;
}

bool OnX11Display() {
  return g_strcmp0(G_OBJECT_TYPE_NAME(gdk_display_get_default()), "GdkX11Display") == 0;
}

}  // namespace

void DemoBankTest::Screenshot(PageWindow& page, const std::string& name) {
  // Let the engine paint what the page now holds.
  const gint64 painted_by = g_get_monotonic_time() + 400 * 1000;
  RunUntil([&] { return g_get_monotonic_time() >= painted_by; });
  const char* subfolder = g_getenv("TARNIVEL_E2E_SCREENSHOTS");
  // With TARNIVEL_E2E_SCREENSHOTS unset and name "check", the file is <test binary
  // dir>/e2e/screenshots/check.png.
  const std::string folder = std::string(TARNIVEL_TEST_BINARY_DIR) + "/e2e/" +
                             (subfolder != nullptr ? subfolder : "screenshots");
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/" + name + ".png";
  // An ASSERT failing here leaves only Screenshot, not the test body that called it.
  ASSERT_TRUE(OnX11Display() ? gtk::SaveWindowScreenshot(page.window(), path)
                             : SaveEngineSnapshot(page.view(), path));
  std::cout << "screenshot: " << path << std::endl;
}

}  // namespace tarnivel::testing
