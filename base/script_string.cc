/*
 * Turns arbitrary bytes into text the page's JavaScript can take. EscapeForScriptString escapes
 * string content byte by byte. IsUtf8Text validates with GLib one NUL-free piece at a time.
 * ToValidUtf8 returns the input unchanged when it validates, and otherwise a copy repaired by
 * GLib.
 */
#include "base/script_string.h"

#include <glib.h>

#include <cstdio>

#include "base/glib_handles.h"

namespace tarnivel {

std::string EscapeForScriptString(std::string_view text) {
  std::string escaped;
  // Reserves an eighth extra for escapes; for example 80 input bytes reserve 90, and the string
  // grows further on demand.
  escaped.reserve(text.size() + text.size() / 8);
  for (size_t i = 0; i < text.size(); ++i) {
    // Compared as unsigned so that bytes from 0x80 up are not negative and the 0xE2, 0x20 and 0x7F
    // tests hold.
    const auto byte = static_cast<unsigned char>(text[i]);
    switch (byte) {
      case '\\':
        escaped += "\\\\";
        continue;
      case '"':
        escaped += "\\\"";
        continue;
      case '\'':
        escaped += "\\'";
        continue;
      case '\n':
        escaped += "\\n";
        continue;
      case '\r':
        escaped += "\\r";
        continue;
      default:
        break;
    }
    // U+2028 and U+2029 (E2 80 A8/A9) end a line inside a script just like LF does.
    if (byte == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
         static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      escaped += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
      continue;
    }
    // Remaining controls, NUL and tab included, become two-digit uppercase hex escapes: byte 0x1B
    // becomes \x1B.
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

bool IsUtf8Text(std::string_view text) {
  for (;;) {
    // Each NUL-free segment is validated on its own because g_utf8_validate treats NUL as the end;
    // npos makes the segment the whole rest.
    const size_t nul = text.find('\0');
    const std::string_view segment = text.substr(0, nul);
    if (!g_utf8_validate(segment.data(), static_cast<gssize>(segment.size()), nullptr)) {
      return false;
    }
    if (nul == std::string_view::npos) return true;
    // Steps past the NUL; a trailing NUL leaves an empty segment, which validates and ends the
    // loop with true.
    text.remove_prefix(nul + 1);
  }
}

std::string ToValidUtf8(std::string_view text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    return std::string(text);
  }
  // The repaired copy from g_utf8_make_valid is held by GCharPtr while it is copied into the
  // returned string.
  const GCharPtr valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  return valid.get();
}

}  // namespace tarnivel
