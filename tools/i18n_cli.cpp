#include "i18n_cli.h"

#include <memory>

#include "i18n.h"

namespace tool {
namespace {
std::string FailureMessage(const CLI::App *app, const CLI::Error &e) {
  std::string text = std::string(e.what()) + "\n";
  if (app->get_help_ptr()) text += tr("Run with {1} for more information.", app->get_help_ptr()->get_name()) + "\n";
  return text;
}
}  // namespace

void TranslateUsage(CLI::App *app) {
  auto formatter = std::make_shared<CLI::Formatter>();
  // The headings of --help; the value names (TEXT, INT) stay as they are.
  formatter->label("Usage", tr("Usage"));
  formatter->label("Positionals", tr("Positionals"));
  formatter->label("Options", tr("Options"));
  formatter->label("Subcommands", tr("Subcommands"));
  formatter->label("OPTIONS", tr("OPTIONS"));
  formatter->label("SUBCOMMAND", tr("SUBCOMMAND"));
  formatter->label("SUBCOMMANDS", tr("SUBCOMMANDS"));
  formatter->label("REQUIRED", tr("REQUIRED"));
  app->formatter(formatter);
  // The group every option is in unless it names one.
  app->option_defaults()->group(tr("Options"));
  app->set_help_flag("-h,--help", tr("Print this help and exit"));
  app->failure_message(FailureMessage);
}
}  // namespace tool
