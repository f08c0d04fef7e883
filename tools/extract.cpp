/*
 * Joins the voice and text subcommands under one extract command and hands the run to whichever of
 * the two the command line named.
 */
#include "extract.h"

#include <CLI/CLI.hpp>

#include "i18n.h"
#include "tool.h"

namespace tool {

Subcommand AddExtractVoice(CLI::App *extract);
Subcommand AddExtractText(CLI::App *extract);

Subcommand AddExtractCommand(CLI::App &app) {
  CLI::App *extract = app.add_subcommand(
      "extract", tr("Take the story out of the scripts: voice recording scripts, text to translate"));
  extract->require_subcommand(1);
  // Static, because the returned lambda reads it after this function has ended.
  static std::vector<Subcommand> parts = {AddExtractVoice(extract), AddExtractText(extract)};
  return {extract, [] {
            for (const Subcommand &s : parts)
              if (*s.app) return s.run();
            return static_cast<int>(EXIT_USAGE);
          }};
}

}  // namespace tool
