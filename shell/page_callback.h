// Page callbacks: JavaScript call expressions built from fixed formats and evaluated in the page.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace tarnivel {

// Escapes text as JavaScript string content, so that it reaches the page as exactly this text
// between either kind of quote: backslash, both quotes, CR, LF, U+2028, U+2029 and the other
// control characters are escaped; everything else is unchanged.
std::string EscapeForScriptString(std::string_view text);

// Replaces each "%s", "%@" and "%d" of `format`, in order, by the next argument text. Arguments
// placed between quotes must already be escaped by the caller.
std::string FormatPageCallback(std::string_view format,
                               std::initializer_list<std::string_view> arguments);

// The script with every byte sequence that is not UTF-8 replaced by U+FFFD: the web engine takes
// UTF-8 only, and an invalid byte would otherwise lose the whole call.
std::string ToValidUtf8(std::string_view text);

}  // namespace tarnivel
