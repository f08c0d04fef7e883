// A fixture for the source-input tests: macro files, the preprocessor and
// the lexer driven directly.
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "core/error.h"
#include "source/preprocess.h"
#include "source/textmanager.h"
#include "source/token.h"
#include "support/fixture.h"

struct Word {
  int type;
  std::string text;
  bool operator==(const Word &o) const { return type == o.type && text == o.text; }
};

inline std::ostream &operator<<(std::ostream &os, const Word &w) {
  return os << "{" << w.type << ", " << w.text << "}";
}

class SourceTest : public ScenacTest {
 protected:
  void SetUp() override {
    ScenacTest::SetUp();
    Error_Reset();
  }
  void TearDown() override {
    Macro_Release();
    TextManager_Release();
    ScenacTest::TearDown();
  }
  // Loads a macro file (UTF-8 text, or raw bytes) for the preprocessor.
  void Macros(const std::string &utf8) { MacroBytes(Sjis(utf8)); }
  void MacroBytes(const std::string &bytes) {
    WriteBytes("m.mac", bytes);
    ASSERT_NE(Macro_Load("m.mac"), 0);
    Macro_Parse();
  }
  std::string Pre(const std::string &lineUtf8) {
    char buffer[LINE_BUFFER_SIZE];
    std::string line = Sjis(lineUtf8);
    Line_Preprocess(line.c_str(), line.size() + 1, buffer);
    return Utf8(buffer);
  }
  // Lexes the first line of raw CP932 text.
  std::vector<Word> Lex(const std::string &bytes, int *count = nullptr) {
    WriteBytes("lex.txt", bytes);
    EXPECT_EQ(TextManager_Load("lex.txt"), 1);
    Lex_Line();
    std::vector<Word> words;
    for (Token *t = Token_GetTop(); !Token_IsEnd(t); t = t->next) words.push_back({t->type, t->text});
    if (count) *count = Token_GetCount();
    Token_FreeFrom(Token_GetTop());
    return words;
  }
  std::vector<std::string> ErrorTexts() {
    std::vector<std::string> out;
    for (const std::string &m : messages_) out.push_back(Utf8(m));
    return out;
  }
};

