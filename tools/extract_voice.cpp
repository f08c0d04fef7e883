// scenac extract voice: the recording script of each character.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "csv.h"
#include "extract.h"
#include "i18n.h"
#include "model/story.h"
#include "story_input.h"
#include "tool.h"

#ifdef SCENAC_HAVE_XLSX
#include <xlsxwriter.h>
#endif

namespace tool {
namespace {

// The narrator's name in the sheets, in the writer's language like the
// names beside it.
const char *const NARRATION = N_("(narration)");
const char *const PLAYER1 = "{name1}", *const PLAYER2 = "{name2}";

// Names and texts both pass through here, so a character's group name and the speaker cell of its
// rows agree.
std::string Shown(const std::string &utf8) { return model::ShowPlayerNames(utf8, PLAYER1, PLAYER2); }

struct VoiceRow {
  std::string voice, speaker, text, script, scene;
  int line = 0;  // 1-based
};

// One sheet of the workbook, or one run of rows in the CSV; rows keep the order in which the
// scripts voice them.
struct Character {
  std::string name;
  std::vector<VoiceRow> rows;
};

// Voice files compare as the engine finds them: ASCII case and the
// separator do not matter.
std::string VoiceKey(const std::string &name) {
  // "Ev/A01.OGG" and "ev\a01.ogg" both give "ev\a01.ogg". The key serves only for comparing; rows
  // show the name as the script has it.
  std::string key;
  for (char c : name) key += c == '/' ? '\\' : (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  return key;
}

struct Gathered {
  std::vector<Character> characters;  // in order of their first voiced line
};

model::Diagnostic Warning(const std::string &file, int line, const std::string &message) {
  model::Diagnostic d;
  d.severity = model::Diagnostic::Warning;
  d.file = file;
  d.pos = {line, -1, 0};
  d.message = message;
  return d;
}

// Goes through the scripts in order once, grouping voiced lines by shown speaker name and adding
// warnings to the report as it meets them. The caller flushes the report.
Gathered Gather(const std::vector<StoryScript> &scripts, Reporter *report) {
  Gathered g;
  std::map<std::string, size_t> byName;
  std::map<std::string, std::pair<std::string, int>> firstUse;  // voice key -> script, line
  for (const StoryScript &s : scripts) {
    model::Story story = model::ReadStory(s.result);
    for (const model::StoryLine &l : story.lines) {
      if (!l.voiced) continue;
      int line = l.line->pos.line;
      if (l.voice.empty()) {
        report->Add(Warning(s.path, l.voiceLine, tr("voiced line without a voice file (an empty voice part)")));
        // Skipped before the name is looked up, so a character whose voiced lines all lack a file
        // gets no sheet.
        continue;
      }
      // The first use stays in the map, so a third use is also reported against the first, not the
      // second. The line still gets its row below.
      auto first = firstUse.emplace(VoiceKey(l.voice), std::make_pair(s.path, l.voiceLine));
      if (!first.second) {
        model::Diagnostic d = Warning(s.path, l.voiceLine, tr("voice file \"{1}\" is used for another line too", l.voice));
        d.related.push_back({first.first->second.first, {first.first->second.second, -1, 0}, tr("first used here")});
        report->Add(d);
      }
      // Narration is grouped under its translated name, while its rows keep an empty speaker cell.
      std::string name = l.hasSpeaker ? Shown(l.speaker) : tr(NARRATION);
      // Maps to an index and not a pointer, since the vector may move its elements as characters
      // are added.
      auto slot = byName.emplace(name, g.characters.size());
      if (slot.second) g.characters.push_back({name, {}});
      g.characters[slot.first->second].rows.push_back(
          {l.voice, l.hasSpeaker ? Shown(l.speaker) : "", Shown(l.text), s.path, l.scene, line + 1});
    }
  }
  return g;
}

// Cells must return its values in this order, and WriteXlsx addresses text as column 2 and line as
// column 4: a change here has to be made in all three.
const std::vector<std::string> kHeader = {"voice", "speaker", "text", "script", "line", "scene"};

std::vector<std::string> Cells(const VoiceRow &r) {
  return {r.voice, r.speaker, r.text, r.script, std::to_string(r.line), r.scene};
}

std::string VoiceCsv(const Gathered &g) {
  Csv csv;
  std::vector<std::string> header = kHeader;
  // The CSV is one table for all characters, so it needs a column the workbook replaces with sheet
  // names.
  header.insert(header.begin(), "character");
  csv.Row(header);
  for (const Character &c : g.characters)
    for (const VoiceRow &r : c.rows) {
      std::vector<std::string> cells = Cells(r);
      cells.insert(cells.begin(), c.name);
      csv.Row(cells);
    }
  return csv.Text();
}

#ifdef SCENAC_HAVE_XLSX
// libxlsxwriter writes to a named file; it is made in a private temporary
// file and then written to the output the usual way (renamed into place).
bool WriteXlsx(const Gathered &g, const std::string &output) {
  const char *base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/scenac-voice-XXXXXX";
  // mkstemp writes the chosen name over the X's, so it needs a writable buffer with a terminating
  // null.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) return false;
  // Only the reserved name is needed; the library opens the file by itself.
  close(fd);
  std::string temp = name.data();
  // Registered so that an interrupted run can remove the file; taken off the list again once it is
  // unlinked.
  Cleanup_Add(temp, false);
  lxw_workbook *book = workbook_new(temp.c_str());
  bool ok = book != nullptr;
  if (ok) {
    lxw_format *bold = workbook_add_format(book);
    format_set_bold(bold);
    lxw_format *wrap = workbook_add_format(book);
    format_set_text_wrap(wrap);
    // Shared by all sheets, so that SheetName can keep their names apart.
    std::vector<std::string> taken;
    for (const Character &c : g.characters) {
      lxw_worksheet *sheet = workbook_add_worksheet(book, SheetName(c.name, &taken).c_str());
      if (!sheet) {
        ok = false;
        break;
      }
      for (size_t col = 0; col < kHeader.size(); ++col)
        worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(col), kHeader[col].c_str(), bold);
      // Wraps the text column at a width of 60; the cells pass no format of their own and so take
      // the column's.
      worksheet_set_column(sheet, 2, 2, 60, wrap);
      worksheet_freeze_panes(sheet, 1, 0);
      // Row 0 holds the header, which stays frozen in view.
      lxw_row_t row = 1;
      for (const VoiceRow &r : c.rows) {
        std::vector<std::string> cells = Cells(r);
        for (size_t col = 0; col < cells.size(); ++col) {
          if (col == 4)
            worksheet_write_number(sheet, row, 4, r.line, nullptr);
          else
            worksheet_write_string(sheet, row, static_cast<lxw_col_t>(col), cells[col].c_str(), nullptr);
        }
        ++row;
      }
    }
    // The close comes first in the condition because it must run even after a failed sheet: it
    // writes the file and frees the book.
    ok = workbook_close(book) == LXW_NO_ERROR && ok;
  }
  std::string bytes;
  // Each step runs only if the one before succeeded, so a failed workbook never reaches the
  // output. The temporary file is removed either way.
  ok = ok && ReadFile(temp, &bytes) && WriteOutput(output, bytes);
  unlink(temp.c_str());
  Cleanup_Remove(temp);
  return ok;
}
#endif

struct VoiceOptions {
  StoryInput input;
  std::string output = "-";
  std::string format;  // csv or xlsx; default: from the output's name
};

int RunVoice(VoiceOptions &o) {
  std::string format = o.format;
  // Anything not ending in .xlsx, standard output included, defaults to CSV.
  if (format.empty()) format = HasExtension(o.output, ".xlsx") ? "xlsx" : "csv";
  if (format == "xlsx" && o.output == "-") {
    fprintf(stderr, "%s\n", tr("scenac: error: XLSX output needs a file: give -o FILE.xlsx"));
    return EXIT_USAGE;
  }
#ifndef SCENAC_HAVE_XLSX
  if (format == "xlsx") {
    fprintf(stderr, "%s\n", tr("scenac: error: this build of scenac has no XLSX writer; use --format csv"));
    return EXIT_USAGE;
  }
#endif
  Reporter report(Output{});
  std::vector<StoryScript> scripts;
  if (int status = LoadStoryOrStop(&o.input, &scripts, &report)) return status;
  Gathered g = Gather(scripts, &report);
  // Flushed before writing, so the warnings appear even if the output fails. They do not change
  // the exit status.
  report.Flush();
  bool written = true;
#ifdef SCENAC_HAVE_XLSX
  if (format == "xlsx") written = WriteXlsx(g, o.output);
#endif
  if (format == "csv") written = WriteOutput(o.output, VoiceCsv(g));
  if (!written) return FileError("cannot write", o.output);
  return EXIT_CLEAN;
}
}  // namespace

std::string SheetName(const std::string &utf8, std::vector<std::string> *taken) {
  std::string clean;
  // The replaced characters are ASCII, which never occurs inside a multibyte UTF-8 sequence, so
  // going byte by byte splits nothing.
  for (char c : utf8) clean += std::string("[]:*?/\\").find(c) == std::string::npos ? c : '_';
  while (!clean.empty() && clean.front() == '\'') clean.erase(0, 1);
  while (!clean.empty() && clean.back() == '\'') clean.pop_back();
  if (clean.empty()) clean = "_";
  // Counts code points: after each first byte it steps over the continuation bytes (10xxxxxx), so
  // a cut never falls inside a character.
  auto cut = [](const std::string &s, size_t characters) {
    size_t at = 0, n = 0;
    while (at < s.size() && n < characters) {
      ++n;
      do ++at;
      while (at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80);
    }
    return s.substr(0, at);
  };
  auto folded = [](std::string s) {
    for (char &c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
  };
  auto used = [&](const std::string &name) {
    if (folded(name) == "history") return true;  // reserved by spreadsheet programs
    for (const std::string &t : *taken)
      if (folded(t) == folded(name)) return true;
    return false;
  };
  std::string name = cut(clean, 31);
  // A second "Anna" becomes "Anna (2)", a third "Anna (3)". The suffix is ASCII, so its size is
  // its character count: " (2)" takes 4 and leaves 27 of the 31 for the name.
  for (int n = 2; used(name); ++n) {
    std::string suffix = " (" + std::to_string(n) + ")";
    name = cut(clean, 31 - suffix.size()) + suffix;
  }
  taken->push_back(name);
  return name;
}

Subcommand AddExtractVoice(CLI::App *extract) {
  // Must outlive this function: parsing fills it and the returned lambda reads it later.
  static VoiceOptions options;
  VoiceOptions *o = &options;
  CLI::App *voice = extract->add_subcommand(
      "voice", tr("Write the recording script of every character: each voiced line with its voice file"));
  AddStoryInputOptions(voice, &o->input);
  voice->add_option("-o,--output", o->output, tr("Output file (- : standard output, CSV only)"))
      ->capture_default_str();
  voice->add_option("--format", o->format, tr("csv or xlsx (default: from the output's name)"))
      ->check(CLI::IsMember({"csv", "xlsx"}));
  return {voice, [o] { return RunVoice(*o); }};
}

}  // namespace tool
