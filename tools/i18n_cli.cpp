#include "i18n_cli.h"

#include <memory>
#include <sstream>

#include "i18n.h"

namespace tool {
namespace {
// CLI11 pads the name column by bytes; a Japanese word there (必須) is
// three bytes a character but two columns on a terminal, and would push
// its description out of line. This pads by the columns the text takes.
class ColumnFormatter : public CLI::Formatter {
 public:
  std::string make_option(const CLI::Option *opt, bool is_positional) const override {
    return Row(make_option_name(opt, is_positional) + make_option_opts(opt), make_option_desc(opt));
  }
  std::string make_subcommand(const CLI::App *sub) const override {
    return Row(sub->get_display_name(true), sub->get_description());
  }

 private:
  std::string Row(const std::string &name, const std::string &description) const {
    std::string left = "  " + name, indent(column_width_, ' ');
    size_t width = i18n::DisplayWidth(left);
    std::ostringstream out;
    out << left;
    if (!description.empty()) {
      if (width >= column_width_)
        out << "\n" << indent;
      else
        out << std::string(column_width_ - width, ' ');
      for (char c : description) {
        out.put(c);
        if (c == '\n') out << indent;
      }
    }
    out << "\n";
    return out.str();
  }
};

std::string FailureMessage(const CLI::App *app, const CLI::Error &e) {
  std::string text = std::string(e.what()) + "\n";
  if (app->get_help_ptr()) text += tr("Run with {1} for more information.", app->get_help_ptr()->get_name()) + "\n";
  return text;
}
}  // namespace

void TranslateUsage(CLI::App *app) {
  auto formatter = std::make_shared<ColumnFormatter>();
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
