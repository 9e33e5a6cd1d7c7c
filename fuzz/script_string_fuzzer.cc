// Text placed between quotes in a page callback reaches the page as exactly that text: the
// escaped text between single or double quotes, alone or inside a callback format, evaluates in
// JavaScriptCore to the input. Bytes that are not UTF-8 arrive as U+FFFD, as the script handed to
// the web engine carries them.
#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/glib_handles.h"
#include "base/script_string.h"
#include "fuzz/support/input_lines.h"
#include "fuzz/support/script_engine.h"
#include "page/page_call.h"

namespace fuzzing = tarnivel::fuzzing;
using tarnivel::EscapeForScriptString;
using tarnivel::PageCall;
using tarnivel::ToValidUtf8;

namespace {

// What the page holds for `text`: every byte that is not part of a UTF-8 character is U+FFFD,
// each NUL stays NUL.
std::string AsPageText(std::string_view text) {
  std::string page_text;
  while (true) {
    const std::size_t nul = text.find('\0');
    const std::string_view segment = text.substr(0, nul);
    tarnivel::GCharPtr valid(
        g_utf8_make_valid(segment.data(), static_cast<gssize>(segment.size())));
    page_text += valid.get();
    if (nul == std::string_view::npos) break;
    page_text += '\0';
    text.remove_prefix(nul + 1);
  }
  return page_text;
}

void RequireText(fuzzing::ScriptEngine& engine, const std::string& script,
                 const std::string& expected) {
  const std::optional<std::string> received = engine.EvaluateToString(ToValidUtf8(script));
  if (received == expected) return;
  std::fprintf(stderr, "script: %s\nreceived: %s\n", script.c_str(),
               received ? received->c_str() : "(exception)");
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzzing::ScriptEngine engine(
      "function received(a, b) { return b === undefined ? a : a + '|' + b; }");

  const std::string_view text = fuzzing::AsText(data, size);
  const std::string escaped = EscapeForScriptString(text);
  const std::string expected = AsPageText(text);
  RequireText(engine, "'" + escaped + "'", expected);
  RequireText(engine, "\"" + escaped + "\"", expected);
  RequireText(engine, PageCall("received").Quoted(text).Script(), expected);
  RequireText(engine, PageCall("received").DoubleQuoted(text).Quoted(text).Script(),
              expected + "|" + expected);
  return 0;
}
