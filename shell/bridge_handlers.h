// The native handling of every bridge request, implemented by the subsystem that owns it. The
// script message channel calls script_methods::<methodName>, the prompt channel
// prompt_requests::<prompt>; both run on the main thread.
#pragma once

#include <optional>
#include <string>

namespace tarnivel {

class ViewController;

namespace script_methods {
// local/system_probes.cc
void getmacos(ViewController& vc);
void GetUserAgent(ViewController& vc);
void js_open_url(const std::string& params);
// local/self_update.cc
void check_update(const std::string& params);
// catalogue/component_check.cc
void check_sys(ViewController& vc, const std::string& params);
void loadxml(ViewController& vc);
// catalogue/catalogue_load.cc
void open_url(const std::string& params);
// repair/repair_queue.cc
void fix_sys(ViewController& vc, const std::string& params, const std::string& params1);
void fix_sys_single(ViewController& vc, const std::string& params, const std::string& params1);
// local/auto_start.cc
void setautostart(const std::string& params);
// local/settings_store.cc
void save_setting(const std::string& params, const std::string& params1);
void load_settings(ViewController& vc);
// ukey/key_type_probe.cc
void check_keytype(ViewController& vc);
// ukey/certificate_report.cc
void getkeyinfo(ViewController& vc);
// local/logging.cc
void log(const std::string& params);
}  // namespace script_methods

namespace prompt_requests {
// local/system_probes.cc
std::string getmacos();
std::string GetUserAgent();
std::string check_net();
// local/settings_store.cc
std::string load_setting(const std::string& name, const std::string& default_value);
// identity/collection_reports.cc
std::optional<std::string> Getcollect(const std::string& external_ip);
std::optional<std::string> Getdeviceinfo();
// local/logging.cc
std::optional<std::string> getjslog();
// catalogue/component_check.cc
std::optional<std::string> loadxml(ViewController& vc);
std::optional<std::string> check_item(const std::string& flag);
}  // namespace prompt_requests

}  // namespace tarnivel
