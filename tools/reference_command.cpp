// scenac reference: the command reference table as Markdown (the source of
// docs/commands.md) or JSON.
#include "reference_command.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "i18n.h"
#include "model/reference.h"

namespace tool {
namespace {
// Gives for example "`on` 1, `off` 0" for two keywords, and an empty string for a parameter
// without any.
std::string Values(const model::ParamInfo &p) {
  std::string out;
  for (const model::Keyword &k : p.keywords)
    out += (out.empty() ? "" : ", ") + std::string("`") + k.word + "` " + std::to_string(k.value);
  return out;
}

std::string Records(const model::CommandInfo &c) {
  std::string out;
  for (int r : c.records) out += (out.empty() ? "" : ", ") + std::to_string(r);
  return out;
}

// A bare "|" would end the table cell, so "a|b" becomes "a\|b". The text must not be null;
// PrintMarkdown tests an optional default before passing it.
std::string Cell(const char *text) {
  std::string out;
  for (const char *p = text; *p; ++p) out += *p == '|' ? std::string("\\|") : std::string(1, *p);
  return out;
}

// A parameter's kind in words; the JSON form keeps the fixed names.
const char *KindWords(model::ArgKind kind) {
  // Indexed by the numeric value of ArgKind with no range check, so the words must stand in the
  // enum's order and a new kind needs its word at the same place. N_ only marks the words for
  // translation; tr looks them up when called.
  static const char *const words[] = {N_("number"),     N_("keyword"),   N_("name"),   N_("label"),
                                      N_("script"),     N_("text"),      N_("flag"),   N_("expression"),
                                      N_("condition"),  N_("colour"),    N_("choices")};
  return tr(words[static_cast<int>(kind)]);
}

// In the language the tool speaks: docs/commands.md in English,
// docs/commands.ja.md in Japanese.
void PrintMarkdown() {
  // Translated text is passed as an argument to "%s" and not as the format, so a percent sign in a
  // translation is printed as it is.
  printf("%s\n", tr("# Script commands\n\n"
                    "Generated from the tool's command reference by `scenac reference --markdown`;\n"
                    "edit the table in `model/reference.cpp`, not this file. Command names and\n"
                    "keywords compare without regard to case; numbers are decimal. A keyword's\n"
                    "number is the value its record holds."));
  for (const model::CommandInfo &c : model::Commands()) {
    // The four spaces before the syntax make it a Markdown code block, which needs the blank line
    // in front of it.
    printf("\n## %s\n\n%s\n\n    %s\n\n", c.name, model::InLanguage(c.summary), c.syntax);
    // A command without parameters gets no table at all, not a header with nothing below.
    if (!c.params.empty()) {
      printf("%s\n|---|---|---|---|---|\n", tr("| Parameter | Kind | Values | Default | About |"));
      for (const model::ParamInfo &p : c.params)
        printf("| %s | %s | %s | %s | %s |\n", Cell(p.name).c_str(), KindWords(p.kind),
               Cell(Values(p).c_str()).c_str(),
               p.defaultValue ? Cell(tr(p.defaultValue)).c_str() : tr("(required)"),
               Cell(model::InLanguage(p.about)).c_str());
      printf("\n");
    }
    printf("%s\n", tr("Records: {1}.", Records(c)).c_str());
  }
}

void PrintJson() {
  // ordered_json keeps keys in the order they are added; the plain json type would sort them by
  // name.
  nlohmann::ordered_json all = nlohmann::ordered_json::array();
  // Both languages are written whatever the tool speaks, with null for a missing Japanese text.
  // Kinds and defaults below also skip tr, so the JSON does not change with the user's language.
  auto text = [](const model::Text &t) {
    return nlohmann::ordered_json{{"en", t.en}, {"ja", t.ja ? nlohmann::ordered_json(t.ja) : nullptr}};
  };
  for (const model::CommandInfo &c : model::Commands()) {
    nlohmann::ordered_json params = nlohmann::ordered_json::array();
    for (const model::ParamInfo &p : c.params) {
      nlohmann::ordered_json keywords = nlohmann::ordered_json::array();
      for (const model::Keyword &k : p.keywords) keywords.push_back({{"word", k.word}, {"value", k.value}});
      params.push_back({{"name", p.name},
                        {"kind", model::ToString(p.kind)},
                        {"keywords", keywords},
                        {"default", p.defaultValue ? nlohmann::ordered_json(p.defaultValue) : nullptr},
                        {"about", text(p.about)}});
    }
    all.push_back({{"index", c.index},
                   {"name", c.name},
                   {"syntax", c.syntax},
                   {"params", params},
                   {"records", c.records},
                   {"summary", text(c.summary)}});
  }
  printf("%s\n", all.dump(2).c_str());
}
}  // namespace

// The parser stores the flag through json while it parses the command line, so the pointer must
// stay valid until then. The subcommand returned belongs to app and must not be deleted.
CLI::App *AddReferenceCommand(CLI::App &app, bool *json) {
  CLI::App *reference =
      app.add_subcommand("reference", tr("Print the command reference (the source of docs/commands.md)"));
  // Bound to no variable: the option is accepted, but Markdown is printed simply because --json is
  // absent. Given both, RunReference prints JSON.
  reference->add_flag("--markdown")->description(tr("Markdown, as docs/commands.md holds it (the default)"));
  reference->add_flag("--json", *json, tr("JSON instead"));
  return reference;
}

int RunReference(bool json) {
  if (json)
    PrintJson();
  else
    PrintMarkdown();
  return 0;
}

}  // namespace tool
