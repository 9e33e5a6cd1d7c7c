/*
 * Handles the page's asynchronous script messages. DispatchScriptMessage accepts a message only
 * when it is addressed to JKEventHandler and its body is a JSON object with a text methodName. It
 * finds that name in a fixed table and runs the entry, which passes the controller's subsystems
 * and the message's params or params1 members to a script_methods handler. ScriptMessageParams
 * reads those members on demand and holds a reference to the body, so it is valid only during the
 * one dispatch. Nothing is returned to the page here.
 */
#include "shell/script_message_channel.h"

#include <array>
#include <functional>

#include "catalogue/catalogue_load.h"
#include "catalogue/component_check.h"
#include "logs/logging.h"
#include "probes/system_probes.h"
#include "repair/repair_queue.h"
#include "settings/auto_start.h"
#include "settings/settings_store.h"
#include "shell/view_controller.h"
#include "ukey/certificate_report.h"
#include "ukey/key_type_probe.h"
#include "update/self_update.h"

namespace tarnivel {
namespace {

// Json::Value::find takes a [begin, end) range, so the name needs no terminating NUL, and it
// returns nullptr for an absent member. Callers check that the body is an object first.
const Json::Value* FindMember(const Json::Value& object, std::string_view name) {
  return object.find(name.data(), name.data() + name.size());
}

using MessageParams = ScriptMessageParams;

struct ScriptMethod {
  std::string_view name;
  void (*run)(ViewController& vc, const MessageParams& message);
};

// Lookup compares the method name exactly with each entry, in the order listed.
constexpr std::array<ScriptMethod, 16> kMethodTable{{
    {"getmacos", [](ViewController& vc, const MessageParams&) { script_methods::getmacos(vc); }},
    {"GetUserAgent",
     [](ViewController& vc, const MessageParams&) { script_methods::GetUserAgent(vc); }},
    {"check_update",
     [](ViewController& vc, const MessageParams& m) {
       script_methods::check_update(vc.self_update_services(), m.params());
     }},
    {"check_sys",
     [](ViewController& vc, const MessageParams& m) { script_methods::check_sys(vc, m.params()); }},
    {"fix_sys",
     [](ViewController& vc, const MessageParams& m) {
       // Both repair methods take params1 through params1_or_zero, so a message without a type tag
       // counts as tag "0".
       script_methods::fix_sys(vc.repair_queue(), m.params(), m.params1_or_zero());
     }},
    {"fix_sys_single",
     [](ViewController& vc, const MessageParams& m) {
       script_methods::fix_sys_single(vc.repair_queue(), m.params(), m.params1_or_zero());
     }},
    {"setautostart",
     [](ViewController&, const MessageParams& m) { script_methods::setautostart(m.params()); }},
    {"save_setting",
     [](ViewController&, const MessageParams& m) {
       script_methods::save_setting(m.params(), m.params1());
     }},
    {"loadxml", [](ViewController& vc, const MessageParams&) { script_methods::loadxml(vc); }},
    {"load_settings",
     [](ViewController& vc, const MessageParams&) { script_methods::load_settings(vc); }},
    {"check_keytype",
     [](ViewController& vc, const MessageParams&) { script_methods::check_keytype(vc); }},
    {"js_open_url",
     [](ViewController& vc, const MessageParams& m) {
       script_methods::js_open_url(*vc.services().desktop, m.params());
     }},
    {"open_url",
     [](ViewController& vc, const MessageParams& m) {
       script_methods::open_url(*vc.services().desktop, m.params());
     }},
    {"log",
     [](ViewController& vc, const MessageParams& m) {
       script_methods::log(*vc.services().desktop, m.params());
     }},
    // Accepted, and deliberately without effect: key watchers start from the catalogue.
    {"lisener_key", [](ViewController&, const MessageParams&) {}},
    {"getkeyinfo",
     [](ViewController& vc, const MessageParams&) { script_methods::getkeyinfo(vc); }},
}};

}  // namespace

std::string ScriptMessageParams::params() const {
  return TextMember("params");
}

std::string ScriptMessageParams::params1() const {
  return TextMember("params1");
}

// There are three cases. A missing or null member gives "0", a text member gives its text, and any
// other kind gives "". For example, {"params1": 2} yields "".
std::string ScriptMessageParams::params1_or_zero() const {
  const Json::Value* value = FindMember(body_, "params1");
  if (value == nullptr || value->isNull()) return "0";
  return value->isString() ? value->asString() : std::string();
}

// A number, boolean or object under the name reads as "", the same as a missing member.
std::string ScriptMessageParams::TextMember(std::string_view name) const {
  const Json::Value* value = FindMember(body_, name);
  return value != nullptr && value->isString() ? value->asString() : std::string();
}

void DispatchScriptMessage(ViewController& vc, const std::string& handler_name,
                           const Json::Value& body) {
  // Messages for another handler, or with a body that is not an object, are dropped without any
  // reply.
  if (handler_name != kScriptMessageHandlerName || !body.isObject()) return;
  const Json::Value* method_name = FindMember(body, "methodName");
  // A missing or non-text methodName also ends the dispatch silently.
  if (method_name == nullptr || !method_name->isString()) return;
  const std::string name = method_name->asString();
  for (const ScriptMethod& method : kMethodTable) {
    if (method.name == name) {
      // The parameters refer to the same body, which stays alive for the whole call.
      method.run(vc, MessageParams(body));
      return;
    }
  }
}

std::vector<std::string_view> ScriptMethodNames() {
  std::vector<std::string_view> names;
  for (const ScriptMethod& method : kMethodTable) names.push_back(method.name);
  return names;
}

}  // namespace tarnivel
