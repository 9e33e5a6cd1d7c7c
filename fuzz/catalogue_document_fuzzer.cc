// Catalogue documents: the first byte is left unread (the corpus keeps that layout), the rest is
// the document. The page list stands in AddCheckitem("...") as a script that parses and hands the
// page JSON whose entries are the listed items' ids and names; and a document without a DTD or
// namespace prefixes gives what the catalogue rules give when it is read as a tree.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/script_string.h"
#include "catalogue/catalogue.h"
#include "fuzz/support/input_lines.h"
#include "fuzz/support/script_engine.h"
#include "page/page_call.h"
#include "trust/catalogue_document.h"

namespace fuzzing = tarnivel::fuzzing;
using namespace tarnivel;

// Records compare member by member (found by argument lookup in the records' namespace).
namespace tarnivel {

bool operator==(const st_entry_info& a, const st_entry_info& b) {
  return a.md5 == b.md5 && a.local == b.local && a.remote == b.remote && a.version == b.version;
}
bool operator==(const st_download_info& a, const st_download_info& b) {
  return a.md5 == b.md5 && a.url == b.url && a.sha256 == b.sha256;
}
bool operator==(const st_item_t& a, const st_item_t& b) {
  return a.attrs == b.attrs && a.files == b.files && a.installers == b.installers;
}
bool operator==(const CXMLinfo& a, const CXMLinfo& b) {
  return a.m_items == b.m_items && a.m_data == b.m_data && a.m_appEntries == b.m_appEntries &&
         a.m_appDownloads == b.m_appDownloads && a.m_imperative == b.m_imperative;
}

}  // namespace tarnivel

namespace {

// The model as text, for the report of a difference.
std::string Describe(const CXMLinfo& info) {
  std::string text;
  for (const auto& [name, value] : info.m_data) text += "data " + name + "=" + value + "\n";
  for (const st_entry_info& entry : info.m_appEntries)
    text += "detect " + entry.md5 + " " + entry.remote + "\n";
  for (const st_download_info& download : info.m_appDownloads)
    text += "download " + download.md5 + " " + download.sha256 + " " + download.url + "\n";
  text += std::string("imperative ") + (info.m_imperative ? "1" : "0") + "\n";
  for (const st_item_t& item : info.m_items) {
    text += "item";
    for (const auto& [name, value] : item.attrs) text += " " + name + "=" + value;
    text += " files " + std::to_string(item.files.size()) + " installers " +
            std::to_string(item.installers.size()) + "\n";
  }
  return text;
}

[[noreturn]] void Fail(const char* what, std::string_view document) {
  std::fprintf(stderr, "%s\ndocument: %.*s\n", what, static_cast<int>(document.size()),
               document.data());
  std::abort();
}

// --- The catalogue rules, read from libxml2's tree -------------------------------------------

using Pair = std::pair<std::string, std::string>;

std::string Name(const xmlNode* node) {
  return reinterpret_cast<const char*>(node->name);
}

struct XmlFree {
  void operator()(xmlChar* text) const { xmlFree(text); }
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlTextPtr = std::unique_ptr<xmlChar, XmlFree>;
using XmlDocPtr = std::unique_ptr<xmlDoc, XmlFree>;

std::optional<std::string> TextOf(const XmlTextPtr& text) {
  if (!text) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(text.get()));
}

std::optional<std::string> Attribute(const xmlNode* node, const char* name) {
  return TextOf(XmlTextPtr(xmlGetProp(node, reinterpret_cast<const xmlChar*>(name))));
}

std::string AttributeOrEmpty(const xmlNode* node, const char* name) {
  return Attribute(node, name).value_or(std::string());
}

std::string TextContent(const xmlNode* node) {
  return TextOf(XmlTextPtr(xmlNodeGetContent(node))).value_or(std::string());
}

std::vector<const xmlNode*> Children(const xmlNode* node, const char* name) {
  std::vector<const xmlNode*> children;
  for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
    if (child->type == XML_ELEMENT_NODE && Name(child) == name) children.push_back(child);
  }
  return children;
}

bool IsTrueFlag(const std::string& value) {
  return value == "1" || value == "true";
}

std::map<std::string, std::string> AllAttributes(const xmlNode* node) {
  std::map<std::string, std::string> attributes;
  for (const xmlAttr* attribute = node->properties; attribute != nullptr;
       attribute = attribute->next) {
    const std::string name = reinterpret_cast<const char*>(attribute->name);
    attributes[name] =
        TextOf(XmlTextPtr(xmlNodeListGetString(attribute->doc, attribute->children, 1)))
            .value_or(std::string());
  }
  return attributes;
}

// True when an element or attribute of the tree has a prefix, declared or not.
bool UsesPrefixes(const xmlNode* node) {
  for (; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    if (node->ns != nullptr || Name(node).find(':') != std::string::npos) return true;
    for (const xmlAttr* attribute = node->properties; attribute != nullptr;
         attribute = attribute->next) {
      if (attribute->ns != nullptr ||
          std::string_view(reinterpret_cast<const char*>(attribute->name)).find(':') !=
              std::string_view::npos) {
        return true;
      }
    }
    if (UsesPrefixes(node->children)) return true;
  }
  return false;
}

// The model and the page list's entries that the rules give for `document`; false when the
// document uses namespace prefixes, whose reading is the reader's own choice.
bool ReadByTheRules(std::string_view document, CXMLinfo& info, std::vector<Pair>& listed) {
  // No XML text holds a NUL; libxml2's tree parser would take one for the end of the text.
  if (document.find('\0') != std::string_view::npos) return true;
  // Bytes that the declared encoding cannot convert make a text that does not parse, though
  // libxml2 reports them only to the thread's error handler and may hand out a tree regardless.
  bool unconvertible = false;
  xmlSetStructuredErrorFunc(&unconvertible, [](void* flag, xmlErrorPtr error) {
    if (error->domain == XML_FROM_I18N ||
        (error->domain == XML_FROM_IO && error->code == XML_IO_ENCODER)) {
      *static_cast<bool*>(flag) = true;
    }
  });
  const XmlDocPtr doc(xmlReadMemory(document.data(), static_cast<int>(document.size()), nullptr,
                                    nullptr,
                                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  if (!doc || unconvertible) return true;
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  if (root == nullptr) return true;
  if (UsesPrefixes(root)) return false;
  for (const xmlNode* data : Children(root, "data")) {
    info.m_data[AttributeOrEmpty(data, "name")] = TextContent(data);
  }
  for (const xmlNode* appinfo : Children(root, "appinfo")) {
    info.m_imperative = IsTrueFlag(AttributeOrEmpty(appinfo, "imperative"));
    for (const xmlNode* installer : Children(appinfo, "installer")) {
      info.m_appDownloads.push_back({AttributeOrEmpty(installer, "md5"), TextContent(installer),
                                     AttributeOrEmpty(installer, "sha256")});
    }
    for (const xmlNode* detect : Children(appinfo, "detect")) {
      const std::string md5 = AttributeOrEmpty(detect, "md5");
      const std::string remote = AttributeOrEmpty(detect, "remote");
      info.m_appEntries.push_back({md5, "Tarnivel", remote, AttributeOrEmpty(detect, "version")});
      info.m_appDownloads.push_back({md5, remote});
      info.m_imperative = IsTrueFlag(AttributeOrEmpty(detect, "type"));
    }
  }
  for (const xmlNode* item : Children(root, "item")) {
    std::optional<std::string> id = Attribute(item, "type");
    if (!id) id = Attribute(item, "flag");
    const std::optional<std::string> name = Attribute(item, "name");
    if (id && name) listed.emplace_back(*id, *name);
    st_item_t record;
    for (const xmlNode* installer : Children(item, "installer")) {
      record.installers.push_back({AttributeOrEmpty(installer, "md5"),
                                   AttributeOrEmpty(installer, "local"),
                                   AttributeOrEmpty(installer, "sha256")});
    }
    for (const xmlNode* file : Children(item, "file")) {
      record.files.push_back({AttributeOrEmpty(file, "md5"), AttributeOrEmpty(file, "local"),
                              AttributeOrEmpty(file, "remote"), AttributeOrEmpty(file, "version")});
    }
    record.attrs = AllAttributes(item);
    info.m_items.push_back(std::move(record));
  }
  return true;
}

// --- What the page receives -------------------------------------------------------------------

// The entries of the page list as the page reads them: the script AddCheckitem("...") hands it
// the JSON text, which it parses. No value when the script or the JSON does not parse.
std::optional<std::vector<Pair>> ListedInPage(fuzzing::ScriptEngine& engine,
                                              const std::string& list) {
  const std::string script = ToValidUtf8(PageCall("AddCheckitem").DoubleQuoted(list).Script());
  if (!engine.Parses(script)) return std::nullopt;
  const std::optional<std::string> entries = engine.EvaluateToString(
      "(function(){ let got; function AddCheckitem(t) { got = JSON.parse(t); } " + script +
      "; if (got === null) return ''; return got.map(e => e.id + '\\u0000' + e.name + "
      "'\\u0000').join(''); })()");
  if (!entries) return std::nullopt;
  std::vector<Pair> listed;
  std::size_t position = 0;
  while (position < entries->size()) {
    const std::size_t id_end = entries->find('\0', position);
    const std::size_t name_end = entries->find('\0', id_end + 1);
    listed.emplace_back(entries->substr(position, id_end - position),
                        entries->substr(id_end + 1, name_end - id_end - 1));
    position = name_end + 1;
  }
  return listed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzzing::ScriptEngine engine;
  if (size == 0) return 0;
  const std::string_view document = fuzzing::AsText(data + 1, size - 1);

  CXMLinfo model;
  const std::string list = LoadCatalogueDocument(document, model);

  const std::optional<std::vector<Pair>> listed = ListedInPage(engine, list);
  if (!listed) Fail("the page cannot read the page list", document);

  // Which entities, DTDs and namespaces a catalogue may use is the reader's own choice.
  if (document.find("<!DOCTYPE") != std::string_view::npos) return 0;
  CXMLinfo expected;
  std::vector<Pair> expected_list;
  if (!ReadByTheRules(document, expected, expected_list)) return 0;
  if (!(model == expected)) {
    Fail(("the model differs from the rules:\n" + Describe(model) + "expected:\n" +
          Describe(expected))
             .c_str(),
         document);
  }
  if (*listed != expected_list) Fail("the page list differs from the rules", document);
  return 0;
}
