#include "trust/catalogue_document.h"

#include <libxml/SAX2.h>
#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "trust/page_list.h"

namespace tarnivel {
namespace {

// The catalogue is read with SAX callbacks rather than a tree: a ten-thousand-item catalogue is
// several megabytes, and building and walking libxml2's tree for it costs several times what
// decrypting it does.
//
// The document comes from a server. Entities are substituted as the parser meets them, so only
// internal entities are ever declared (an external one stays undeclared and the document is
// refused); no external DTD is read; XML_PARSE_NONET keeps the parser off the network whatever
// happens; libxml2's own limits on depth and entity amplification stay on (no XML_PARSE_HUGE);
// and nothing is printed.
constexpr int kParseOptions =
    XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

using Text = std::string;

// One attribute as SAX2 hands it over: local name, prefix, namespace, value start, value end.
struct AttributeView {
  const xmlChar* const* fields;
  std::string_view local_name() const { return reinterpret_cast<const char*>(fields[0]); }
  std::string name() const {
    std::string qualified(local_name());
    if (fields[1] != nullptr)
      qualified = reinterpret_cast<const char*>(fields[1]) + (":" + qualified);
    return qualified;
  }
  std::string value() const {
    return std::string(reinterpret_cast<const char*>(fields[3]),
                       static_cast<size_t>(fields[4] - fields[3]));
  }
};

class Attributes {
 public:
  Attributes(int count, const xmlChar** fields) : count_(count), fields_(fields) {}
  AttributeView at(int index) const { return {fields_ + 5 * index}; }
  int size() const { return count_; }
  // Present even when empty; no value when absent.
  std::optional<Text> Find(std::string_view name) const {
    for (int i = 0; i < count_; ++i) {
      if (at(i).local_name() == name) return at(i).value();
    }
    return std::nullopt;
  }
  Text Get(std::string_view name) const { return Find(name).value_or(Text()); }

 private:
  int count_;
  const xmlChar** fields_;
};

bool IsTrueFlag(const Text& value) {
  return value == "1" || value == "true";
}

// What one document adds to the model, kept aside until the whole document has parsed: a
// document that turns out not to be well-formed adds nothing.
struct Additions {
  std::vector<std::pair<Text, Text>> data;
  std::vector<st_entry_info> app_entries;
  std::vector<st_download_info> app_downloads;
  std::optional<bool> imperative;
  std::vector<st_item_t> items;
  PageList page_list;
};

// Which element of interest is open, so that text and children land in the right record.
class CatalogueReader {
 public:
  explicit CatalogueReader(Additions& additions) : out_(additions) {}

  void StartElement(std::string_view name, const Attributes& attributes) {
    ++depth_;
    if (depth_ == 2) {
      StartTopLevel(name, attributes);
    } else if (depth_ == 3) {
      StartSecondLevel(name, attributes);
    }
  }

  void EndElement() {
    if (depth_ == 2) EndTopLevel();
    if (depth_ == 3) EndSecondLevel();
    --depth_;
  }

  void Characters(const xmlChar* text, int length) {
    if (collecting_ != nullptr) collecting_->append(reinterpret_cast<const char*>(text), length);
  }

 private:
  enum class TopLevel { kOther, kData, kAppInfo, kItem };

  void StartTopLevel(std::string_view name, const Attributes& attributes) {
    if (name == "data") {
      top_ = TopLevel::kData;
      data_name_ = attributes.Get("name");
      text_.clear();
      collecting_ = &text_;
    } else if (name == "appinfo") {
      top_ = TopLevel::kAppInfo;
      app_installers_.clear();
      app_detects_.clear();
      appinfo_imperative_ = IsTrueFlag(attributes.Get("imperative"));
    } else if (name == "item") {
      top_ = TopLevel::kItem;
      StartItem(attributes);
    } else {
      top_ = TopLevel::kOther;
    }
  }

  void StartItem(const Attributes& attributes) {
    // The page lists an item under its "type", or under its "flag" only when "type" is absent.
    std::optional<Text> id = attributes.Find("type");
    if (!id) id = attributes.Find("flag");
    const std::optional<Text> name = attributes.Find("name");
    if (id && name) out_.page_list.Add(*id, *name);
    item_ = st_item_t{};
    item_files_.clear();
    item_installers_.clear();
    for (int i = 0; i < attributes.size(); ++i) {
      item_.attrs[attributes.at(i).name()] = attributes.at(i).value();
    }
  }

  void StartSecondLevel(std::string_view name, const Attributes& attributes) {
    if (top_ == TopLevel::kAppInfo && name == "installer") {
      app_installers_.push_back({attributes.Get("md5"), Text(), attributes.Get("sha256")});
      collecting_ = &app_installers_.back().url;
    } else if (top_ == TopLevel::kAppInfo && name == "detect") {
      app_detects_.push_back(
          {attributes.Get("md5"), "Tarnivel", attributes.Get("remote"), attributes.Get("version")});
      detect_types_.push_back(attributes.Get("type"));
    } else if (top_ == TopLevel::kItem && name == "installer") {
      item_installers_.push_back(
          {attributes.Get("md5"), attributes.Get("local"), attributes.Get("sha256")});
    } else if (top_ == TopLevel::kItem && name == "file") {
      item_files_.push_back({attributes.Get("md5"), attributes.Get("local"),
                             attributes.Get("remote"), attributes.Get("version")});
    }
  }

  void EndSecondLevel() {
    // Only the text of an appinfo installer is wanted, and it ends with that element.
    if (top_ == TopLevel::kAppInfo) collecting_ = nullptr;
  }

  void EndTopLevel() {
    switch (top_) {
      case TopLevel::kData:
        out_.data.emplace_back(std::move(data_name_), std::move(text_));
        break;
      case TopLevel::kAppInfo:
        EndAppInfo();
        break;
      case TopLevel::kItem:
        // Gathered in vectors that keep their room from item to item, then moved into records
        // of exactly the right size: ten thousand items stay compact.
        item_.files.assign(std::make_move_iterator(item_files_.begin()),
                           std::make_move_iterator(item_files_.end()));
        item_.installers.assign(std::make_move_iterator(item_installers_.begin()),
                                std::make_move_iterator(item_installers_.end()));
        out_.items.push_back(std::move(item_));
        break;
      case TopLevel::kOther:
        break;
    }
    top_ = TopLevel::kOther;
    collecting_ = nullptr;
  }

  // The installers first, then the detects; the last detect's type has the final word.
  void EndAppInfo() {
    for (st_download_info& installer : app_installers_) {
      out_.app_downloads.push_back(std::move(installer));
    }
    bool imperative = appinfo_imperative_;
    for (size_t i = 0; i < app_detects_.size(); ++i) {
      out_.app_downloads.push_back({app_detects_[i].md5, app_detects_[i].remote});
      out_.app_entries.push_back(std::move(app_detects_[i]));
      imperative = IsTrueFlag(detect_types_[i]);
    }
    detect_types_.clear();
    out_.imperative = imperative;
  }

  Additions& out_;
  int depth_ = 0;
  TopLevel top_ = TopLevel::kOther;
  Text* collecting_ = nullptr;
  Text data_name_;
  Text text_;
  bool appinfo_imperative_ = false;
  std::vector<st_download_info> app_installers_;
  std::vector<st_entry_info> app_detects_;
  std::vector<Text> detect_types_;
  st_item_t item_;
  std::vector<st_entry_info> item_files_;
  std::vector<st_download_info> item_installers_;
};

CatalogueReader& ReaderOf(void* context) {
  return *static_cast<CatalogueReader*>(static_cast<xmlParserCtxt*>(context)->_private);
}

void OnStartElement(void* context, const xmlChar* local_name, const xmlChar*, const xmlChar*, int,
                    const xmlChar**, int attribute_count, int, const xmlChar** attributes) {
  ReaderOf(context).StartElement(reinterpret_cast<const char*>(local_name),
                                 Attributes(attribute_count, attributes));
}

void OnEndElement(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
  ReaderOf(context).EndElement();
}

void OnCharacters(void* context, const xmlChar* text, int length) {
  ReaderOf(context).Characters(text, length);
}

// Internal entities only: an external entity or parameter entity is never declared, so nothing
// can make the parser read a file for one.
void OnEntityDeclaration(void* context, const xmlChar* name, int type, const xmlChar* public_id,
                         const xmlChar* system_id, xmlChar* content) {
  if (type != XML_INTERNAL_GENERAL_ENTITY) return;
  xmlSAX2EntityDecl(context, name, type, public_id, system_id, content);
}

xmlParserInputPtr RefuseExternalInput(void*, const xmlChar*, const xmlChar*) {
  return nullptr;
}

struct ParserContextFree {
  void operator()(xmlParserCtxt* context) const {
    if (context->myDoc != nullptr) xmlFreeDoc(context->myDoc);
    context->myDoc = nullptr;
    xmlFreeParserCtxt(context);
  }
};
using ParserContextPtr = std::unique_ptr<xmlParserCtxt, ParserContextFree>;

xmlSAXHandler CatalogueSaxHandler() {
  xmlSAXHandler sax;
  xmlSAXVersion(&sax, 2);
  sax.startElementNs = OnStartElement;
  sax.endElementNs = OnEndElement;
  sax.characters = OnCharacters;
  sax.cdataBlock = OnCharacters;
  sax.ignorableWhitespace = OnCharacters;
  sax.entityDecl = OnEntityDeclaration;
  sax.resolveEntity = RefuseExternalInput;
  sax.externalSubset = nullptr;
  sax.reference = nullptr;
  sax.comment = nullptr;
  sax.processingInstruction = nullptr;
  sax.warning = nullptr;
  sax.error = nullptr;
  sax.serror = nullptr;
  return sax;
}

void Apply(Additions& additions, CXMLinfo& info) {
  for (auto& [name, value] : additions.data) info.m_data[name] = std::move(value);
  for (st_entry_info& entry : additions.app_entries) info.m_appEntries.push_back(std::move(entry));
  for (st_download_info& download : additions.app_downloads) {
    info.m_appDownloads.push_back(std::move(download));
  }
  if (additions.imperative) info.m_imperative = *additions.imperative;
  if (info.m_items.empty()) {
    info.m_items = std::move(additions.items);
    return;
  }
  info.m_items.reserve(info.m_items.size() + additions.items.size());
  for (st_item_t& item : additions.items) info.m_items.push_back(std::move(item));
}

// The parser copies what it is given into a buffer of its own: handing it the text in slices
// keeps that buffer small.
constexpr size_t kFeedSlice = 64 * 1024;

// libxml2 reports bytes that the declared encoding cannot convert without a parser context,
// and its push parser may then carry on without them, or stop, and still call the document
// well-formed. Those reports go to the thread's structured error handler, which is this one
// while the document is parsed.
class ConversionFailureWatch {
 public:
  explicit ConversionFailureWatch(bool& failed)
      : previous_(xmlStructuredError), previous_context_(xmlStructuredErrorContext) {
    xmlSetStructuredErrorFunc(&failed, Report);
  }
  ~ConversionFailureWatch() { xmlSetStructuredErrorFunc(previous_context_, previous_); }
  ConversionFailureWatch(const ConversionFailureWatch&) = delete;
  ConversionFailureWatch& operator=(const ConversionFailureWatch&) = delete;

 private:
  static void Report(void* failed, xmlErrorPtr error) {
    if (error != nullptr && (error->domain == XML_FROM_I18N ||
                             (error->domain == XML_FROM_IO && error->code == XML_IO_ENCODER))) {
      *static_cast<bool*>(failed) = true;
    }
  }

  xmlStructuredErrorFunc previous_;
  void* previous_context_;
};

// Reads `document` into `additions`; true when it is well-formed and every byte of it converted.
// libxml2's push parser reads it: the memory parser of the libxml2 releases in use copies the
// whole text before it starts.
bool ParseDocument(std::string_view document, Additions& additions) {
  if (document.empty()) return false;
  CatalogueReader reader(additions);
  xmlSAXHandler sax = CatalogueSaxHandler();
  // No user data: the callbacks get the parser context, which libxml2's own entity handling
  // needs; the reader travels in its _private field.
  const ParserContextPtr parser(xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr));
  if (!parser) return false;
  parser->_private = &reader;
  xmlCtxtUseOptions(parser.get(), kParseOptions);
  bool conversion_failed = false;
  const ConversionFailureWatch watch(conversion_failed);
  // The document is broken once a call fails, finds it ill-formed or meets bytes that do not
  // convert.
  const auto parse = [&parser, &conversion_failed](const char* chunk, size_t length,
                                                   bool terminate) {
    const int status =
        xmlParseChunk(parser.get(), chunk, static_cast<int>(length), terminate ? 1 : 0);
    return status == XML_ERR_OK && parser->wellFormed && !conversion_failed;
  };
  while (!document.empty()) {
    const size_t length = std::min(document.size(), kFeedSlice);
    if (!parse(document.data(), length, false)) return false;
    document.remove_prefix(length);
  }
  return parse(nullptr, 0, true);
}

}  // namespace

std::optional<std::string> ReadCatalogueDocument(std::string_view document, CXMLinfo& info) {
  Additions additions;
  if (!ParseDocument(document, additions)) return std::nullopt;
  Apply(additions, info);
  return additions.page_list.Json();
}

std::string LoadCatalogueDocument(std::string_view document, CXMLinfo& info) {
  return ReadCatalogueDocument(document, info).value_or(PageList().Json());
}

}  // namespace tarnivel
