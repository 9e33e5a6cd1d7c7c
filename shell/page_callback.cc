/*
 * Builds the script texts that the controller hands to the page. EscapeForScriptString turns text
 * into JavaScript string content, FormatPageCallback puts arguments into a call format in order,
 * and ToValidUtf8 replaces invalid byte sequences in a finished script. The three functions share
 * no state. Callers escape each argument before formatting, and the controller converts the whole
 * script before evaluating it.
 */
#include "shell/page_callback.h"

#include <glib.h>

#include <cstdio>

namespace tarnivel {

std::string EscapeForScriptString(std::string_view text) {
  std::string escaped;
  // Leaves room for a few escapes without reallocating: an 80-byte text reserves 90 bytes.
  escaped.reserve(text.size() + text.size() / 8);
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    switch (byte) {
      case '\\': escaped += "\\\\"; continue;
      case '"': escaped += "\\\""; continue;
      case '\'': escaped += "\\'"; continue;
      case '\n': escaped += "\\n"; continue;
      case '\r': escaped += "\\r"; continue;
      default: break;
    }
    // U+2028 and U+2029 (E2 80 A8/A9) end a line inside a script just like LF does.
    if (byte == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
         static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      escaped += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
      continue;
    }
    // Any other control byte is written as \xNN, so tab 0x09 becomes "\x09" and DEL becomes
    // "\x7F". Bytes from 0x80 up, apart from the two separators, are copied unchanged, so
    // multi-byte UTF-8 text stays intact.
    if (byte < 0x20 || byte == 0x7F) {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X", byte);
      escaped += code;
      continue;
    }
    escaped += static_cast<char>(byte);
  }
  return escaped;
}

std::string FormatPageCallback(std::string_view format,
                               std::initializer_list<std::string_view> arguments) {
  std::string script;
  script.reserve(format.size() + 64);
  auto next = arguments.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    // Only a '%' followed by s, @ or d counts as a placeholder. "%x" and a '%' at the very end are
    // copied as they are.
    const bool placeholder = format[i] == '%' && i + 1 < format.size() &&
                             (format[i + 1] == 's' || format[i + 1] == '@' || format[i + 1] == 'd');
    // When the arguments run out, the remaining placeholders stay as literal text, and extra
    // arguments are ignored. For example, "f(%s,%d)" with the single argument "a" gives "f(a,%d)".
    if (placeholder && next != arguments.end()) {
      script.append(*next++);
      // Skips the placeholder's letter, so it is not copied after the argument.
      ++i;
      continue;
    }
    script += format[i];
  }
  return script;
}

std::string ToValidUtf8(std::string_view text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    return std::string(text);
  }
  // The copy returned by g_utf8_make_valid is allocated by GLib, so it is copied into a
  // std::string and released with g_free.
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string result(valid);
  g_free(valid);
  return result;
}

}  // namespace tarnivel
