// The certificate report: every known SKF driver is asked for the attached key's serial number
// and signature certificate, and the page receives one JSON text with what was found.
#pragma once

#include <string>
#include <vector>

namespace tarnivel {

class Page;

struct SkfDriver {
  std::string code;         // "ft", "wq", "hb"
  std::string libraryPath;  // the vendor's driver library
};

// The vendors' drivers where their packages install them.
std::vector<SkfDriver> DefaultSkfDriverTable();
// The table the report uses: the default one unless replaced.
const std::vector<SkfDriver>& SkfDriverTable();
// Replaces the table (tests and demonstrations use drivers of their own). Bindings already in
// g_skfproviders keep the library they were made with until they are disposed of.
void SetSkfDriverTable(std::vector<SkfDriver> table);

// Fills `out` with the report's JSON text and returns 0; problems only leave members empty.
// Main thread only.
int GetUkeyInfo_Dll(std::string& out);

namespace script_methods {
// set_keyinfo('...') with the report's JSON text; a failed evaluation is logged.
void getkeyinfo(Page& page);
}  // namespace script_methods

}  // namespace tarnivel
