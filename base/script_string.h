// Text on its way into the page's JavaScript.
#pragma once

#include <string>
#include <string_view>

namespace tarnivel {

// Escapes text as JavaScript string content, so that it reaches the page as exactly this text
// between either kind of quote: backslash, both quotes, CR, LF, U+2028, U+2029 and the other
// control characters are escaped; everything else is unchanged.
std::string EscapeForScriptString(std::string_view text);

// True when `text` is UTF-8. NUL is a character like any other here: GLib's validators stop at
// it, which would refuse text that holds one.
bool IsUtf8Text(std::string_view text);

// The script with every byte sequence that is not UTF-8 replaced by U+FFFD: the web engine takes
// UTF-8 only, and an invalid byte would otherwise lose the whole call.
std::string ToValidUtf8(std::string_view text);

}  // namespace tarnivel
