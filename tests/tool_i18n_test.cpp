// The tool's message catalogs: both built catalogs keep every placeholder,
// the C library and our own reader give the same texts, and the language
// follows the environment and --lang.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "support/fixture.h"
#include "support/tool_run.h"
#include "tools/i18n.h"

#ifndef SCENAC_BUILD_LOCALE
#error "SCENAC_BUILD_LOCALE names the build tree's catalog folder"
#endif

namespace {
// A folder of this test's own, removed with everything in it at the end.
struct Scratch {
  std::string path = MakeTempDir();
  ~Scratch() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

using i18n::Language;

std::multiset<std::string> Placeholders(const std::string &text) {
  std::multiset<std::string> found;
  static const std::regex placeholder("\\{[0-9]+\\}");
  for (std::sregex_iterator it(text.begin(), text.end(), placeholder), end; it != end; ++it)
    found.insert(it->str());
  return found;
}

std::string MoFile(const char *language) {
  return std::string(SCENAC_BUILD_LOCALE) + "/" + language + "/LC_MESSAGES/scenac.mo";
}

TEST(Catalogs, EveryTranslationKeepsThePlaceholdersOfItsText) {
  for (const char *language : {"ja", "en"}) {
    i18n::Catalog catalog;
    ASSERT_TRUE(catalog.Load(MoFile(language))) << language;
    ASSERT_FALSE(catalog.Keys().empty()) << language;
    for (const std::string &key : catalog.Keys()) {
      const char *text = catalog.Find(key.c_str());
      ASSERT_NE(text, nullptr) << language << ": " << key;
      EXPECT_EQ(Placeholders(key), Placeholders(text)) << language << ": " << key << " -> " << text;
    }
  }
}

TEST(Catalogs, JapaneseCatalogIsJapanese) {
  // An entry copied over from English untranslated passes the completeness
  // check; a text with letters and no Japanese at all is one of those.
  i18n::Catalog catalog;
  ASSERT_TRUE(catalog.Load(MoFile("ja")));
  static const std::regex letters("[A-Za-z]{3,} [A-Za-z]{3,} [A-Za-z]{3,}");
  for (const std::string &key : catalog.Keys()) {
    std::string text = catalog.Find(key.c_str());
    bool japanese = false;
    for (unsigned char c : text) japanese |= c >= 0xE3;  // hiragana, katakana, kanji lead bytes
    if (std::regex_search(key, letters)) {
      EXPECT_TRUE(japanese) << key << " -> " << text;
    }
  }
}

TEST(Catalogs, TheLookupGivesWhatTheCatalogSaysInEitherLanguageAndAfterAChange) {
  i18n::SetCatalogFolder(SCENAC_BUILD_LOCALE);
  // Twice round: a change back must not serve texts cached for the other.
  for (int round = 0; round < 2; ++round) {
    for (Language l : {Language::Japanese, Language::English}) {
      i18n::SetLanguage(l);
      i18n::Catalog catalog;
      ASSERT_TRUE(catalog.Load(MoFile(l == Language::Japanese ? "ja" : "en")));
      for (const std::string &key : catalog.Keys()) EXPECT_STREQ(tr(key.c_str()), catalog.Find(key.c_str())) << key;
    }
  }
  EXPECT_STREQ(tr("a text no catalog has"), "a text no catalog has");
}

TEST(Catalogs, PlaceholdersAreFilledByNumber) {
  struct Case {
    const char *pattern;
    std::vector<std::string> args;
    const char *expected;
  } cases[] = {
      {"{2} before {1}", {"a", "b"}, "b before a"},
      {"{1}{1}", {"x"}, "xx"},
      {"{3} and {0} stay", {"a", "b"}, "{3} and {0} stay"},
      {"{x} {} { 1} {1", {"a"}, "{x} {} { 1} {1"},
      {"{10}", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "ten"}, "ten"},
      {"{1}", {"{2}", "b"}, "{2}"},  // an argument is not read again
  };
  for (const Case &c : cases) EXPECT_EQ(i18n::Substitute(c.pattern, c.args), c.expected) << c.pattern;
  EXPECT_EQ(i18n::tr("a text no catalog has: {1}, {2}", 3, std::string("x")), "a text no catalog has: 3, x");
}

TEST(Catalogs, ADamagedCatalogIsRefused) {
  i18n::Catalog catalog;
  EXPECT_FALSE(catalog.Load(std::string(SCENAC_BUILD_LOCALE) + "/no-such/scenac.mo"));
  Scratch scratch;
  std::string path = scratch.path + "/damaged.mo";
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // The magic number, then a count of entries the file cannot hold.
  const unsigned char bytes[] = {0xde, 0x12, 0x04, 0x95, 0, 0, 0, 0, 0xff, 0xff, 0, 0, 28, 0, 0, 0, 28, 0, 0, 0};
  fwrite(bytes, 1, sizeof bytes, f);
  fclose(f);
  EXPECT_FALSE(catalog.Load(path));
  EXPECT_EQ(catalog.Find("Usage"), nullptr);
}

TEST(Language, FromTheEnvironmentInTheUsualOrder) {
#ifdef _WIN32
  // With none set Windows's display language decides, which is this
  // machine's (the tool_language_from_windows tests choose it).
  const Language unset =
      PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE ? Language::Japanese : Language::English;
#else
  const Language unset = Language::English;
#endif
  struct Case {
    const char *lcAll, *lcMessages, *lang;
    Language expected;
  } cases[] = {
      {nullptr, nullptr, nullptr, unset},
      {nullptr, nullptr, "ja_JP.UTF-8", Language::Japanese},
      {nullptr, nullptr, "ja", Language::Japanese},
      {nullptr, nullptr, "jam", Language::English},
      {nullptr, "en_US.UTF-8", "ja_JP.UTF-8", Language::English},
      {"ja_JP.eucJP", "en_US.UTF-8", "C", Language::Japanese},
      {"C", nullptr, "ja_JP.UTF-8", Language::English},
      {"", "", "ja_JP.UTF-8", Language::Japanese},  // set but empty counts as not set
  };
  for (const Case &c : cases) {
    const char *names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    const char *values[] = {c.lcAll, c.lcMessages, c.lang};
    for (int i = 0; i < 3; ++i) SetEnv(names[i], values[i]);
    EXPECT_EQ(i18n::FromEnvironment(), c.expected) << (c.lcAll ? c.lcAll : "-") << " "
                                                   << (c.lcMessages ? c.lcMessages : "-") << " "
                                                   << (c.lang ? c.lang : "-");
  }
  EXPECT_EQ(i18n::FromTag("ja-JP"), Language::Japanese);
  EXPECT_EQ(i18n::FromTag("en"), Language::English);
  EXPECT_EQ(i18n::FromTag(""), Language::English);
}

TEST(Language, TheLangOptionIsReadAmongTheGlobalOptionsOnly) {
  struct Case {
    std::vector<const char *> args;
    const char *expected;
  } cases[] = {
      {{"scenac", "--lang", "ja", "compile", "a.txt"}, "ja"},
      {{"scenac", "-v", "--lang=en", "build"}, "en"},
      {{"scenac", "compile", "--lang", "ja"}, ""},  // a subcommand's argument
      {{"scenac", "--", "--lang", "ja"}, ""},
      {{"scenac", "--lang"}, ""},
  };
  for (Case &c : cases) {
    std::vector<char *> argv;
    for (const char *a : c.args) argv.push_back(const_cast<char *>(a));
    EXPECT_EQ(i18n::LangOption(static_cast<int>(argv.size()), argv.data()), c.expected) << c.args[1];
  }
}

TEST(Language, DisplayWidthCountsWideCharactersAsTwoColumns) {
  struct Case {
    const char *text;
    size_t columns;
  } cases[] = {
      {"", 0},
      {"--help", 6},
      {"必須", 4},
      {"(あ)", 4},            // ASCII brackets: one column each
      {"（ア）", 6},          // full-width forms
      {"ｱｲ", 2},              // half-width katakana stay narrow
      {"é…", 2},              // Latin and ambiguous-width marks: narrow
      {"\xe5\xbf", 2},        // a character cut short: a column a byte
      {"a\xff" "b", 3},
  };
  for (const Case &c : cases) EXPECT_EQ(i18n::DisplayWidth(c.text), c.columns) << c.text;
}

// The tool's standard output and error together, run with no language
// in its environment but what environment ("NAME=VALUE ...") sets; args
// are split at spaces.
std::string RunTool(const std::string &environment, const std::string &args) {
  ToolOptions o;
  o.tag = "i18n-" + std::to_string(ThisProcessId());  // test programs run side by side here
  o.mergeErr = true;
  o.env = {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"};
  std::istringstream settings(environment), words(args);
  for (std::string s; settings >> s;) o.env.push_back(s);
  std::vector<std::string> argv;
  for (std::string w; words >> w;) argv.push_back(w);
  std::string out = ::RunTool(argv, "", o).out;
  for (const char *kind : {".stdin", ".stdout", ".stderr"}) std::remove((o.tag + kind).c_str());
  return out;
}

TEST(Language, TheToolSpeaksTheLanguageChosen) {
  struct Case {
    const char *environment, *args;
    bool japanese;
  } cases[] = {
      {"", "--help", false},
      {"LANG=ja_JP.UTF-8", "--help", true},
      // A locale this machine has never generated is still Japanese.
      {"LANG=ja_XX.UTF-8", "--help", true},
      {"LANG=ja_JP.UTF-8", "--lang en --help", false},
      {"LANG=en_US.UTF-8", "--lang ja --help", true},
      {"LANGUAGE=ja", "--help", false},
      {"LANG=ja_JP.UTF-8", "compile --help", true},
  };
  for (const Case &c : cases) {
    std::string out = RunTool(c.environment, c.args);
    EXPECT_EQ(out.find("使い方:") != std::string::npos, c.japanese) << c.environment << " " << c.args << "\n" << out;
    EXPECT_EQ(out.find("Usage:") != std::string::npos, !c.japanese) << c.environment << " " << c.args << "\n" << out;
  }
  EXPECT_NE(RunTool("", "--lang fr --help").find("fr"), std::string::npos);
}

// The reason the system gives for a failure is part of the line, in the
// same language and character set as the rest of it.
TEST(Language, TheSystemsReasonIsReadableInJapanese) {
  for (const char *environment : {"LANG=ja_JP.UTF-8", "LANG=C"}) {
    std::string out = RunTool(environment, "--lang ja compile no-such-script.txt");
    EXPECT_NE(out.find("no-such-script.txt"), std::string::npos) << out;
    EXPECT_EQ(out.find("??"), std::string::npos) << environment << "\n" << out;
  }
}

// Lines with a run of English words: none may be left in Japanese output.
std::vector<std::string> EnglishLines(const std::string &out) {
  static const std::regex words("[A-Za-z]{3,} [A-Za-z]{2,} [A-Za-z]{2,}");
  std::vector<std::string> found;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (std::regex_search(line, words)) found.push_back(line);
  return found;
}

// A script with an error of the library's and a warning of the tool's: a
// Japanese writer reads every line in Japanese, an English reader the
// tool's lines in English beside the library's fixed Japanese.
TEST(Language, OneLanguageInEveryLineOfACompile) {
  Scratch scratch;
  std::string dir = scratch.path + "/i18n-compile";
  std::filesystem::create_directories(dir);
  FILE *f = fopen((dir + "/a.txt").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fputs("&NOPE\n&GOTO 行き先\n*here\n", f);
  fclose(f);
  std::string script = dir + "/a.txt";
  std::string ja = RunTool("LANG=ja_JP.UTF-8", "compile " + script + " -Wall");
  EXPECT_NE(ja.find("&NOPEは存在しないコマンドです"), std::string::npos) << ja;
  EXPECT_NE(ja.find("ラベル「行き先」へジャンプしますが"), std::string::npos) << ja;
  EXPECT_NE(ja.find("エラー:"), std::string::npos) << ja;
  EXPECT_EQ(ja.find("error:"), std::string::npos) << ja;
  for (const std::string &line : EnglishLines(ja)) ADD_FAILURE() << "English in Japanese output: " << line;

  std::string en = RunTool("LANG=en_US.UTF-8", "compile " + script + " -Wall");
  EXPECT_NE(en.find("error: &NOPEは存在しないコマンドです"), std::string::npos) << en;
  EXPECT_NE(en.find("jump to label \"行き先\", which no line of the script defines"), std::string::npos) << en;
  EXPECT_EQ(en.find("エラー:"), std::string::npos) << en;
  EXPECT_FALSE(EnglishLines(en).empty()) << en;  // the check above can see English
  // The same Japanese run, asked for by option over an English environment.
  EXPECT_EQ(RunTool("LANG=en_US.UTF-8", "--lang ja compile " + script + " -Wall"), ja);

  // A build adds its own lines: the failed script and the summary.
  std::string build = RunTool("LANG=ja_JP.UTF-8", "build " + dir);
  EXPECT_NE(build.find("失敗 a.txt(スクリプトのエラー)"), std::string::npos) << build;
  EXPECT_NE(build.find("1ファイル、失敗 1、エラー 3"), std::string::npos) << build;
  for (const std::string &line : EnglishLines(build)) ADD_FAILURE() << "English in Japanese build: " << line;
}

// The faults of a command line that CLI11 finds itself (a missing
// argument, a value its checks refuse) are worded again in Japanese, with
// the names the user typed kept.
TEST(Language, CommandLineFaultsAreJapanese) {
  struct Case {
    const char *args, *expected;
  } cases[] = {
      {"compile", "scenac: エラー: script を指定してください"},
      {"scramble a b --key abc", "--key abc: 0から255までの数ではありません"},
      {"scramble a b --key 256", "--key 256: 0から255までの数ではありません"},
      {"compile a.txt --diagnostics-format xml", "--diagnostics-format xml: text, json, sarif のいずれでもありません"},
      {"play a.txt --max-steps 1.5", "--max-steps 1.5: このオプションには使えない値です"},
      {"play a.txt --max-steps 0", "--max-steps 0: 1以上の整数ではありません"},
      {"compil a.txt", "「compil」は存在しないサブコマンドです。「compile」の間違いではありませんか"},
      {"compile a.txt b.txt", "余分な引数「b.txt」があります"},
      {"compile a.txt -m", "-m には値が必要です"},
      {"build -j 0", "-j 0: ビルドには1つ以上のジョブが必要です"},
  };
  for (const Case &c : cases) {
    std::string out = RunTool("", std::string("--lang ja ") + c.args);
    EXPECT_NE(out.find(c.expected), std::string::npos) << c.args << "\n" << out;
    EXPECT_NE(out.find("scenac: 備考: オプションの一覧は"), std::string::npos) << c.args << "\n" << out;
    for (const std::string &line : EnglishLines(out)) ADD_FAILURE() << c.args << ": " << line;
  }
}

void WriteText(const std::string &path, const std::string &text) {
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  fputs(text.c_str(), f);
  fclose(f);
}

// The tool's own faults in the files it reads (the project file, plans,
// flag files...) and its summaries: Japanese in every line.
TEST(Language, FileFaultsAndSummariesAreJapanese) {
  Scratch scratch;
  std::string dir = scratch.path + "/i18n-files";
  for (const char *sub : {"/bad", "/game", "/new"}) std::filesystem::create_directories(dir + sub);
  WriteText(dir + "/bad/scenac.json", "{\"werror\": 1}\n");
  WriteText(dir + "/game/scenac.json", "{\"scirpts\": [\".\"]}\n");
  WriteText(dir + "/new/a.txt", "本文\n");
  WriteText(dir + "/a.txt", "本文\n&JUMP (\"はい\",甲,\"いいえ\",乙)\n甲:\n&END\n乙:\n&END\n");
  WriteText(dir + "/flags.json", "{\"v\": 1.5}");
  WriteText(dir + "/short.dat", "\x01");
  WriteText(dir + "/control.txt", "a\x01" "b\n");
  WriteText(dir + "/jump.txt", "&GOTO 無い\n&END\n");
  WriteText(dir + "/wrong.plan", "script a.txt\ntext 違う\n");
  WriteText(dir + "/right.plan", "script a.txt\ntext 本文\nchoose 2\nend\n");
  struct Case {
    std::string args, expected;
  } cases[] = {
      {"build " + dir + "/bad", "エラー: 「werror」は true か false で指定してください"},
      {"build " + dir + "/game", "エラー: 「scirpts」は存在しない設定です"},
      {"init " + dir + "/new", "備考: 書きました。スクリプトは"},
      {"init " + dir + "/new", "はすでにあります(--force で置き換えます)"},
      {"test " + dir + "/wrong.plan " + dir + "/right.plan", "wrong.plan:2: 失敗 text 違う: 「違う」のはずが、「本文」"},
      {"test " + dir + "/wrong.plan " + dir + "/right.plan", "right.plan: 成功、手順 3 個\n計画 2 個、失敗 1"},
      {"play --routes " + dir + "/a.txt", "通りを再生しました\nエンディング:\n"},
      {"play " + dir + "/a.txt --choices 3", "エラー: 選択 3 は 1-2 のどれでもありません"},
      {"play " + dir + "/a.txt --choices 1", "変わったフラグ: なし"},
      {"flags write " + dir + "/out.dat --from " + dir + "/flags.json", "エラー: フラグ \"v\": 値 1.5 が整数ではありません"},
      {"flags show " + dir + "/short.dat", "位置 0: 数の途中でファイルが終わっています"},
      {"compile " + dir + "/control.txt", "control.txt:1:2: エラー: 本文に制御文字 \\x01 があります"},
      {"stats " + dir + "/a.txt", "合計: 1 行、2 文字、選択肢 2"},
      {"stats " + dir + "/a.txt", "\n(地の文)   1     2       0  0.0\n"},
      {"graph " + dir + "/a.txt -o " + dir + "/map.dot", "スクリプト 1、シーン 3、選択肢 1 か所に 2 個、エンディング 2"},
      {"graph " + dir + "/jump.txt -o " + dir + "/jump.dot", "jump.txt:1: jump.txt#無い への &GOTO\n"},
      {"lint " + dir + "/a.txt", "scenac: エラー: 行う検査を指定してください: --assets"},
      {"build " + dir + "/new -o " + dir + "/a.txt/out", "フォルダ " + dir + "/a.txt/out を作れません: " + dir +
                                                           "/a.txt はフォルダではなくファイルです"},
  };
  for (const Case &c : cases) {
    std::string out = RunTool("", "--lang ja " + c.args);
    EXPECT_NE(out.find(c.expected), std::string::npos) << c.args << "\n" << out;
    for (const std::string &line : EnglishLines(out)) ADD_FAILURE() << c.args << ": " << line;
  }
}

// The column where a help row's description starts, counting the columns a
// terminal gives each character (a Japanese one two); npos for a row with
// no name column. Counted here without the tool's own function.
size_t DescriptionColumn(const std::string &line) {
  if (line.compare(0, 2, "  ") != 0 || line.size() < 3 || line[2] == ' ') return std::string::npos;
  size_t gap = line.find("  ", 2);
  if (gap == std::string::npos) return std::string::npos;
  size_t start = line.find_first_not_of(' ', gap);
  if (start == std::string::npos) return std::string::npos;
  size_t columns = 0;
  for (size_t i = 0; i < start; ++i) {
    unsigned char b = static_cast<unsigned char>(line[i]);
    if (b < 0x80) ++columns;
    else if (b >= 0xE0 && b < 0xF0) columns += 2;  // the Japanese of the catalog: all three-byte, all wide
    else if (b >= 0xC0) ++columns;
  }
  return columns;
}

// In every subcommand's Japanese help, the descriptions of the options,
// arguments and subcommands start in one column.
TEST(Language, JapaneseHelpLinesUp) {
  std::istringstream commands(RunTool("", "completion commands"));
  int rows = 0;
  bool sawWide = false;
  for (std::string command; std::getline(commands, command);) {
    std::string help = RunTool("", "--lang ja " + command + " --help");
    std::istringstream lines(help);
    std::set<size_t> columns;
    for (std::string line; std::getline(lines, line);) {
      size_t column = DescriptionColumn(line);
      if (column == std::string::npos) continue;
      columns.insert(column);
      ++rows;
      size_t start = line.find_first_not_of(' ', line.find("  ", 2));
      sawWide |= line.substr(0, start).find("必須") != std::string::npos;
    }
    EXPECT_LE(columns.size(), 1u) << command << "\n" << help;
  }
  EXPECT_GT(rows, 50);
  EXPECT_TRUE(sawWide);  // a Japanese word in the name column was among them
}

// Every subcommand's --help, the list taken from the tool itself so a new
// command is checked as it lands. Command lines ("scenac extract text")
// are names, not English.
TEST(Language, EveryHelpIsJapanese) {
  std::istringstream commands(RunTool("", "completion commands"));
  int seen = 0;
  for (std::string command; std::getline(commands, command); ++seen) {
    std::string help = RunTool("", "--lang ja " + command + " --help");
    static const std::regex names("scenac( [a-z-]+)+|\\[[a-z]+\\.\\.\\.\\]");
    for (const std::string &line : EnglishLines(std::regex_replace(help, names, "")))
      ADD_FAILURE() << command << " --help: " << line;
  }
  EXPECT_GT(seen, 10);
}
}  // namespace
