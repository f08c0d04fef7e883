// scenac extract text: every string a translator translates, as a gettext
// template or CSV, and how much of it a catalog translates.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <map>

#include "csv.h"
#include "extract.h"
#include "i18n.h"
#include "story_input.h"
#include "tool.h"
#include "translation.h"

namespace tool {
namespace {

// Filled while the command line is parsed and read by RunText afterwards.
struct TextOptions {
  StoryInput input;
  std::string output = "-";
  std::string format;  // pot or csv; default: from the output's name
  std::string translation;
  bool count = false;
};

// Whatever is neither Text nor Speaker comes out as "choice".
const char *KindName(EntryKind k) {
  return k == EntryKind::Text ? "text" : k == EntryKind::Speaker ? "speaker" : "choice";
}

// One template entry per key, with every place it stands.
std::string Template(const std::vector<StoryScript> &scripts, const std::vector<std::vector<TextEntry>> &all) {
  std::vector<PoEntry> entries;
  std::map<std::pair<std::string, std::string>, size_t> seen;
  for (size_t i = 0; i < scripts.size(); ++i)
    for (const TextEntry &e : all[i]) {
      // Offers the index a new entry would get. With two entries stored, a new key maps to 2 and
      // the entry is pushed there; a known key keeps its old index, and this occurrence only adds
      // its comments and reference.
      auto slot = seen.emplace(KeyOf(e), entries.size());
      if (slot.second) {
        PoEntry p;
        p.hasContext = e.hasContext;
        p.context = e.context;
        p.id = e.source;
        entries.push_back(p);
      }
      // Taken after the push above, which may move the vector's storage; the index stays good
      // where an earlier reference would not.
      PoEntry &p = entries[slot.first->second];
      p.comments.push_back("id: " + e.id);
      // A note for the translator, in the writer's language; the id before
      // it is a key, the same in every language.
      if (!e.span.found())
        p.comments.push_back(tr("not written so in the line (made by a macro?): a translation cannot take its place"));
      // Entry lines count from 0, files as people read them from 1.
      p.references.push_back(scripts[i].path + ":" + std::to_string(e.line + 1));
    }
  return WritePot(entries);
}

// Unlike Template, repeats are not merged: each occurrence gets its own row, in script order. A
// null catalog leaves out the translation column altogether.
std::string Table(const std::vector<StoryScript> &scripts, const std::vector<std::vector<TextEntry>> &all,
                  const Catalog *catalog) {
  Csv csv;
  std::vector<std::string> header = {"id", "kind", "context", "text", "script", "line"};
  if (catalog) header.push_back("translation");
  csv.Row(header);
  for (size_t i = 0; i < scripts.size(); ++i)
    for (const TextEntry &e : all[i]) {
      std::vector<std::string> row = {e.id, KindName(e.kind), e.context, e.source, scripts[i].path,
                                      std::to_string(e.line + 1)};
      if (catalog) {
        const PoEntry *p = catalog->Find(e);
        // A string the catalog lacks keeps an empty cell, so the row has as many cells as the
        // header.
        row.push_back(p ? p->str : "");
      }
      csv.Row(row);
    }
  return csv.Text();
}

// Counts occurrences, not distinct keys: a string that stands three times counts three times in
// both figures.
void PrintCounts(const std::vector<StoryScript> &scripts, const std::vector<std::vector<TextEntry>> &all,
                 const Catalog &catalog) {
  std::string totalName = tr("total");
  // Width is measured in display columns, not bytes, and covers the total's name and each path.
  // The padding below relies on this: width minus a name's width is unsigned and would wrap around
  // if a name were wider.
  size_t width = std::max<size_t>(6, i18n::DisplayWidth(totalName)), done = 0, total = 0;
  for (const StoryScript &s : scripts) width = std::max(width, i18n::DisplayWidth(s.path));
  auto row = [&](const std::string &name, size_t d, size_t t) {
    // Right-aligns a number: 42 in 6 columns gets four spaces before it. A longer number is
    // printed whole and pushes the line wider.
    auto figure = [](size_t n, size_t columns) {
      std::string text = std::to_string(n);
      return std::string(text.size() < columns ? columns - text.size() : 0, ' ') + text;
    };
    std::string padded = name + std::string(width - i18n::DisplayWidth(name), ' ');
    // The percentage is rounded down, so 2 of 3 gives 66 and 100 appears only when nothing is
    // left. A script with no strings counts as 100, which also avoids dividing by zero.
    printf("%s\n", tr("{1} {2} of {3} {4}%", padded, figure(d, 6), figure(t, 6), figure(t ? d * 100 / t : 100, 3)).c_str());
  };
  for (size_t i = 0; i < scripts.size(); ++i) {
    size_t d = 0;
    for (const TextEntry &e : all[i]) d += catalog.Find(e) != nullptr;
    row(scripts[i].path, d, all[i].size());
    done += d;
    total += all[i].size();
  }
  row(totalName, done, total);
}

int RunText(TextOptions &o) {
  std::string format = o.format;
  // Standard output, "-", has no .csv ending and so gets the template.
  if (format.empty()) format = HasExtension(o.output, ".csv") ? "csv" : "pot";
  if (o.count && o.translation.empty()) {
    fprintf(stderr, "%s\n", tr("scenac: error: --count tells how much a catalog translates: give --translation FILE.po"));
    return EXIT_USAGE;
  }
  Catalog catalog;
  // Loaded before the scripts, so a catalog that cannot be read ends the run before they are
  // compiled.
  if (!o.translation.empty() && !LoadCatalog(o.translation, &catalog)) return EXIT_USAGE;
  Reporter report(Output{});
  std::vector<StoryScript> scripts;
  if (int status = LoadStoryOrStop(&o.input, &scripts, &report)) return status;
  report.Flush();
  std::vector<std::vector<TextEntry>> all;
  // Keeps all[i] the entries of scripts[i]; Template, Table and PrintCounts walk the two side by
  // side by index.
  for (const StoryScript &s : scripts) all.push_back(TextEntries(s.path, s.plain, model::ReadStory(s.result)));
  // Counting replaces the export: it prints and returns before anything is written to the output.
  if (o.count) {
    PrintCounts(scripts, all, catalog);
    return EXIT_CLEAN;
  }
  std::string text = format == "csv" ? Table(scripts, all, o.translation.empty() ? nullptr : &catalog)
                                     : Template(scripts, all);
  if (!WriteOutput(o.output, text)) return FileError("cannot write", o.output);
  return EXIT_CLEAN;
}
}  // namespace

Subcommand AddExtractText(CLI::App *extract) {
  // Static, because the parser's options and the returned lambda refer to it after this function
  // has returned.
  static TextOptions options;
  TextOptions *o = &options;
  CLI::App *text = extract->add_subcommand("text", tr("Write every text line, speaker name and choice text "
                                                      "for translators (.pot or CSV), with stable ids"));
  AddStoryInputOptions(text, &o->input);
  text->add_option("-o,--output", o->output, tr("Output file (- : standard output)"))->capture_default_str();
  text->add_option("--format", o->format, tr("pot or csv (default: from the output's name, else pot)"))
      ->check(CLI::IsMember({"pot", "csv"}));
  text->add_option("--translation", o->translation,
                   tr("A .po catalog: its translations go into the CSV's last column"));
  text->add_flag("--count", o->count,
                 tr("Print per script how many strings the --translation catalog translates"));
  return {text, [o] { return RunText(*o); }};
}

}  // namespace tool
