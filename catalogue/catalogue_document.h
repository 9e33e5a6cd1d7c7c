// Reading a plain catalogue document into the model.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "catalogue/catalogue.h"

namespace tarnivel {

// Reads a catalogue document handed over in pieces (as it is decrypted). Nothing reaches the
// model before the whole document has turned out well-formed.
class CatalogueDocumentReader {
 public:
  CatalogueDocumentReader();
  ~CatalogueDocumentReader();
  CatalogueDocumentReader(const CatalogueDocumentReader&) = delete;
  CatalogueDocumentReader& operator=(const CatalogueDocumentReader&) = delete;

  // False once the document is known not to be well-formed; later pieces are ignored.
  bool Feed(std::string_view piece);
  // Ends the document. When it was well-formed its content is added to `info`. Returns the page
  // list as LoadCatalogueDocument does.
  std::string Finish(CXMLinfo& info);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Adds what `document` holds to `info` (a load never removes anything) and returns the page's
// list of its items as compact JSON, "null" when no item qualifies or the text is not XML.
std::string LoadCatalogueDocument(std::string_view document, CXMLinfo& info);

}  // namespace tarnivel
