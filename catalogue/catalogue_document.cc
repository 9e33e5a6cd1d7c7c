/*
 * Parses catalogue XML text with libxml2 and fills a CXMLinfo from the root element's direct
 * children. All data elements are read first, then appinfo, then item, so model entries keep that
 * order whatever the document order. Each item can also add an id and name to a PageList built
 * fresh per call. Its script text is returned, while `info` only ever grows across calls. Every
 * string libxml2 allocates is freed through a unique_ptr deleter, and a failed parse leaves the
 * model untouched.
 */
#include "catalogue/catalogue_document.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "catalogue/page_list.h"

namespace tarnivel {
namespace {

struct XmlDocFree {
  void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
using XmlDocPtr = std::unique_ptr<xmlDoc, XmlDocFree>;

struct XmlCharFree {
  void operator()(xmlChar* text) const { xmlFree(text); }
};
using XmlCharPtr = std::unique_ptr<xmlChar, XmlCharFree>;

// The document comes from a server: never reach the network or any file while parsing (no
// external DTD or entity is loaded without XML_PARSE_DTDLOAD / XML_PARSE_NOENT), keep
// libxml2's own limits on depth and entity expansion (no XML_PARSE_HUGE), and print nothing.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

XmlDocPtr ParseDocument(std::string_view text) {
  // xmlReadMemory takes an int length, so text longer than INT_MAX would not survive the cast and
  // is refused, as is empty text.
  if (text.empty() || text.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
    return nullptr;
  }
  return XmlDocPtr(xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                 kParseOptions));
}

// Compares the local name only, so a namespace prefix on the element is ignored.
bool IsElement(const xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE &&
         std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// Only direct children, in document order; a matching element nested deeper is never read.
std::vector<const xmlNode*> ChildElements(const xmlNode* parent, const char* name) {
  std::vector<const xmlNode*> found;
  for (const xmlNode* child = parent->children; child != nullptr; child = child->next) {
    if (IsElement(child, name)) found.push_back(child);
  }
  return found;
}

// Takes ownership of a libxml2-allocated string and frees it; a null result becomes empty text.
std::string TakeText(xmlChar* text) {
  XmlCharPtr owned(text);
  return owned ? std::string(reinterpret_cast<const char*>(owned.get())) : std::string();
}

// Keeps a namespace prefix, so an attribute lang with prefix xml is stored as "xml:lang".
std::string AttributeName(const xmlAttr* attribute) {
  std::string name(reinterpret_cast<const char*>(attribute->name));
  if (attribute->ns != nullptr && attribute->ns->prefix != nullptr) {
    return reinterpret_cast<const char*>(attribute->ns->prefix) + (":" + name);
  }
  return name;
}

std::string AttributeValue(const xmlNode* element, const xmlAttr* attribute) {
  return TakeText(xmlNodeListGetString(element->doc, attribute->children, 1));
}

// The value of the attribute `name`, present even when empty; no value when absent.
std::optional<std::string> FindAttribute(const xmlNode* element, const char* name) {
  // Matches the unprefixed name, so "x:type" also answers "type"; the first match in attribute
  // order wins.
  for (const xmlAttr* attribute = element->properties; attribute != nullptr;
       attribute = attribute->next) {
    if (std::strcmp(reinterpret_cast<const char*>(attribute->name), name) == 0) {
      return AttributeValue(element, attribute);
    }
  }
  return std::nullopt;
}

// Absent and empty both read as empty text here; callers needing the difference use FindAttribute.
std::string Attribute(const xmlNode* element, const char* name) {
  return FindAttribute(element, name).value_or(std::string());
}

// The element's whole text content as written, untrimmed.
std::string TextContent(const xmlNode* element) {
  return TakeText(xmlNodeGetContent(element));
}

// Only exactly "1" or "true" count; "TRUE" or "yes" read as false.
bool IsTrueFlag(const std::string& value) { return value == "1" || value == "true"; }

void ReadData(const xmlNode* data, CXMLinfo& info) {
  // A repeated name overwrites the earlier value, and a data element without a name is stored
  // under empty text.
  info.m_data[Attribute(data, "name")] = TextContent(data);
}

void ReadAppInfo(const xmlNode* appinfo, CXMLinfo& info) {
  // Each detect element below overwrites this flag, so the last detect of the last appinfo decides
  // it.
  info.m_imperative = IsTrueFlag(Attribute(appinfo, "imperative"));
  for (const xmlNode* installer : ChildElements(appinfo, "installer")) {
    info.m_appDownloads.push_back({Attribute(installer, "md5"), TextContent(installer)});
  }
  for (const xmlNode* detect : ChildElements(appinfo, "detect")) {
    const std::string md5 = Attribute(detect, "md5");
    const std::string remote = Attribute(detect, "remote");
    info.m_appEntries.push_back({md5, "Tarnivel", remote, Attribute(detect, "version")});
    // Every detect also adds a download from the same md5 and remote.
    info.m_appDownloads.push_back({md5, remote});
    info.m_imperative = IsTrueFlag(Attribute(detect, "type"));
  }
}

void ReadItem(const xmlNode* element, CXMLinfo& info, PageList& page_list) {
  // The page lists an item under its "type", or under its "flag" only when "type" is absent.
  std::optional<std::string> id = FindAttribute(element, "type");
  // An empty type is still present, so flag is consulted only when type is missing altogether.
  if (!id) id = FindAttribute(element, "flag");
  std::optional<std::string> name = FindAttribute(element, "name");
  // An item lacking both ids or a name still reaches the model, just not the page list.
  if (id && name) page_list.Add(*id, *name);

  st_item_t item;
  for (const xmlNode* installer : ChildElements(element, "installer")) {
    item.installers.push_back({Attribute(installer, "md5"), Attribute(installer, "local")});
  }
  for (const xmlNode* file : ChildElements(element, "file")) {
    item.files.push_back({Attribute(file, "md5"), Attribute(file, "local"),
                          Attribute(file, "remote"), Attribute(file, "version")});
  }
  // Every attribute, including type, flag and name, is copied under its prefixed name.
  for (const xmlAttr* attribute = element->properties; attribute != nullptr;
       attribute = attribute->next) {
    item.attrs[AttributeName(attribute)] = AttributeValue(element, attribute);
  }
  info.m_items.push_back(std::move(item));
}

}  // namespace

std::string LoadCatalogueDocument(std::string_view document, CXMLinfo& info) {
  PageList page_list;
  XmlDocPtr parsed = ParseDocument(document);
  const xmlNode* root = parsed ? xmlDocGetRootElement(parsed.get()) : nullptr;
  if (root != nullptr) {
    for (const xmlNode* data : ChildElements(root, "data")) ReadData(data, info);
    for (const xmlNode* appinfo : ChildElements(root, "appinfo")) ReadAppInfo(appinfo, info);
    for (const xmlNode* item : ChildElements(root, "item")) ReadItem(item, info, page_list);
  }
  return page_list.EscapedForScript();
}

}  // namespace tarnivel
