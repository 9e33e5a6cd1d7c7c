#include "catalogue/component_check.h"

#include <glib.h>

#include "base/json_text.h"
#include "catalogue/catalogue.h"
#include "catalogue/catalogue_load.h"
#include "page/page.h"
#include "page/page_call.h"
#include "probes/system_probes.h"
#include "ukey/usb_key_monitor.h"

namespace tarnivel {
namespace {

enum class FileCheck { kAllPresent, kMissing, kDifferent };

// Detection files are hashed in large reads: a check walks thousands of files of megabytes, and
// small reads spend more in system calls than in MD5.
constexpr size_t kHashChunkBytes = 64 * 1024;

// The first file of `item` that is missing or whose digest differs; later files are neither
// tested nor hashed. Only a regular file counts as present: a folder, a FIFO or a device is
// missing, and is neither waited for nor read. An unreadable file hashes to empty text and so
// counts as different.
FileCheck CheckFiles(const st_item_t& item) {
  for (const st_entry_info& file : item.files) {
    if (!FindFile(file.local)) return FileCheck::kMissing;
    const std::string digest =
        FileMD5HashCreateWithPath(file.local, kHashChunkBytes).value_or(std::string());
    if (digest != file.md5) return FileCheck::kDifferent;
  }
  return FileCheck::kAllPresent;
}

// An attribute of the item; absent reads as empty text.
std::string ItemAttribute(const st_item_t& item, const std::string& name) {
  const auto found = item.attrs.find(name);
  return found != item.attrs.end() ? found->second : std::string();
}

// check_sys states: "1" a missing file, "2" a different digest.
const char* SysStatus(FileCheck check) {
  switch (check) {
    case FileCheck::kMissing:
      return "1";
    case FileCheck::kDifferent:
      return "2";
    case FileCheck::kAllPresent:
      break;
  }
  return "0";
}

// check_item uses the opposite digits: "2" a missing file, "1" a different digest.
const char* ItemValue(FileCheck check) {
  switch (check) {
    case FileCheck::kMissing:
      return "2";
    case FileCheck::kDifferent:
      return "1";
    case FileCheck::kAllPresent:
      break;
  }
  return "0";
}

std::string CheckItemReply(const std::string& flag, const std::string& value) {
  // The page parses this reply as JSON: the flag goes in as a JSON string.
  return "{\"key\":" + JsonStringLiteral(flag) + ",\"value\":\"" + value + "\"}";
}

void SendKeyInfo(Page& page, int key_index, const char* field, const std::string& value) {
  page.Perform(
      PageCall("setkeyinfo").Code(std::to_string(key_index)).Quoted(field).Quoted(value).Script());
}

// The three setkeyinfo calls of one key item, then its registration with the USB key monitor.
void AnnounceKeyItem(const KeyWatchers& watchers, int key_index, const st_item_t& item) {
  const std::string name = ItemAttribute(item, "name");
  const std::string type = ItemAttribute(item, "type");
  const std::string keyid = ItemAttribute(item, "keyid");
  SendKeyInfo(watchers.page, key_index, "name", name);
  SendKeyInfo(watchers.page, key_index, "type", type);
  g_message("%s", type.c_str());
  SendKeyInfo(watchers.page, key_index, "keyid", keyid);
  g_message("%s", keyid.c_str());
  RegisterUkey(watchers, keyid, type);
}

}  // namespace

std::string AddCheckitemScript() {
  return PageCall("AddCheckitem").DoubleQuoted(g_sItemStr.value_or("(null)")).Script();
}

namespace script_methods {

void check_sys(Page& page, const std::string& params) {
  for (const st_item_t& item : g_XMLinfo.m_items) {
    if (ItemAttribute(item, "type") != params) continue;
    page.Perform(PageCall("set_sys")
                     .DoubleQuoted(params)
                     .DoubleQuoted(SysStatus(CheckFiles(item)))
                     .Script());
  }
}

void loadxml(Page& page) {
  std::string answer = "0";
  if (g_XMLinfo.m_items.empty()) {
    GetXml();
    if (!g_XMLinfo.m_items.empty()) {
      page.Perform(AddCheckitemScript());
      answer = "1";
    }
  }
  if (answer != "1") answer = FetchCatalogue(CatalogueUrl()) ? "1" : "0";
  page.Perform(PageCall("check_net").DoubleQuoted(answer).Script());
}

}  // namespace script_methods

namespace prompt_requests {

std::optional<std::string> loadxml(const KeyWatchers& watchers) {
  if (g_XMLinfo.m_items.empty()) return "0";
  int key_index = 0;
  for (size_t index = 0; index < g_XMLinfo.m_items.size(); ++index) {
    const st_item_t& item = g_XMLinfo.m_items[index];
    for (const auto& [name, value] : item.attrs) {
      watchers.page.Perform(
          PageCall("setIteminfo").Code(std::to_string(index)).Quoted(name).Quoted(value).Script());
    }
    if (ItemAttribute(item, "cls") == "key") AnnounceKeyItem(watchers, key_index++, item);
  }
  return "1";
}

std::optional<std::string> check_item(const std::string& flag) {
  std::string value = "0";
  if (!flag.empty()) {
    for (const st_item_t& item : g_XMLinfo.m_items) {
      if (ItemAttribute(item, "flag") != flag) continue;
      const FileCheck check = CheckFiles(item);
      if (check != FileCheck::kAllPresent) value = ItemValue(check);
    }
  }
  const std::string reply = CheckItemReply(flag, value);
  if (!flag.empty()) g_message("%s", reply.c_str());
  return reply;
}

}  // namespace prompt_requests

}  // namespace tarnivel
