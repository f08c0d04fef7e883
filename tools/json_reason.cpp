#include "json_reason.h"

#include <cstring>

#include "i18n.h"

namespace tool {
namespace {
struct Kind {
  const char *says;  // what the parser's message holds for this kind
  const char *reason;
};

// The parser names its faults in fixed English phrases. The lexer's (a bad
// string, number, literal or comment) are looked for first: its messages
// go on to name the token the parser expected, which is less to the point.
const Kind kKinds[] = {
    {"missing closing quote", N_("a string has no closing \"")},
    {"control character", N_("a string holds a control character (write a line break as \\n, a tab as \\t)")},
    {"ill-formed UTF-8", N_("a string holds bytes that are not UTF-8")},
    {"'\\u' must be followed", N_("a \\u in a string is not followed by four hexadecimal digits")},
    {"surrogate", N_("a \\u in a string is half of a character without its other half")},
    {"forbidden character after backslash", N_("a \\ in a string is followed by a character that cannot follow it")},
    {"missing closing '*/'", N_("a /* comment has no closing */")},
    {"expecting '/' or '*' after '/'", N_("a / that begins no comment (// or /*)")},
    {"invalid number", N_("a number is not written as JSON writes numbers")},
    {"invalid literal", N_("a word that is not true, false or null (text is written in double quotes)")},
    {"invalid BOM", N_("the file begins with a damaged byte order mark")},
    {"unexpected end of input", N_("the file ends before the JSON does (a closing } or ] missing?)")},
    {"; expected end of input", N_("something follows the end of the JSON")},
    {"; expected ':'", N_("a name is not followed by :")},
    // After a value the parser expects the closing bracket; a missing comma
    // is the likelier fault.
    {"; expected '}'", N_("a , or } is missing after a value")},
    {"; expected ']'", N_("a , or ] is missing after a value")},
    {"; expected string literal", N_("a name in double quotes is missing (a , before } has nothing after it?)")},
    {"; expected '[', '{', or a literal", N_("a value is missing (a , before ] has nothing after it?)")},
};
}  // namespace

std::string JsonParseReason(const nlohmann::json::parse_error &e) {
  // "... - <fault>; last read: '<the input>'; expected <token>": the input
  // quoted in the middle must not be taken for the parser's words, so the
  // fault is looked for before it and the expected token after it.
  std::string what = e.what();
  std::string fault = what.substr(0, what.find("; last read: "));
  size_t last = what.rfind("; expected ");
  std::string expected = last == std::string::npos ? "" : what.substr(last);
  for (const Kind &k : kKinds) {
    bool tail = strncmp(k.says, "; expected ", 11) == 0;
    if (tail ? expected.compare(0, std::string::npos, k.says) == 0 : fault.find(k.says) != std::string::npos)
      return tr(k.reason);
  }
  return tr("the parser stops at byte {1}", e.byte);
}

}  // namespace tool
