/*
 * Builds compact JSON text by hand: QuoteJsonString escapes one string, and CompactJsonObject
 * writes a map as an object whose members follow the map's key order.
 */
#include "ukey/report_json.h"

namespace tarnivel {

std::string QuoteJsonString(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '"';
  for (const char c : text) {
    switch (c) {
      case '"': quoted += "\\\""; break;
      case '\\': quoted += "\\\\"; break;
      case '\b': quoted += "\\b"; break;
      case '\f': quoted += "\\f"; break;
      case '\n': quoted += "\\n"; break;
      case '\r': quoted += "\\r"; break;
      case '\t': quoted += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          quoted += "\\u00";
          quoted += kHex[static_cast<unsigned char>(c) >> 4];
          quoted += kHex[static_cast<unsigned char>(c) & 0xF];
        } else {
          quoted += c;
        }
    }
  }
  quoted += '"';
  return quoted;
}

std::string CompactJsonObject(const std::map<std::string, std::string>& members) {
  std::string json = "{";
  for (const auto& [name, value] : members) {
    // Only the first member finds just "{", so every later one gets a leading comma.
    if (json.size() > 1) json += ',';
    json += QuoteJsonString(name);
    json += ':';
    json += QuoteJsonString(value);
  }
  json += '}';
  return json;
}

}  // namespace tarnivel
