// The language server: its message reader and column mapping in this
// process, and the built `scenac lsp` talked to over pipes as an editor does.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "support/fixture.h"
#include "support/tool_run.h"
#include "tools/encoding.h"
#include "tools/lsp_text.h"
#include "tools/lsp_transport.h"

namespace {
using lsp::Json;
using lsp::MessageReader;
using lsp::Text;
using lsp::Units;

std::string Framed(const std::string &body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Every status the reader gives for input fed in one piece, then byte by byte.
std::vector<int> Statuses(const std::string &input, bool bytewise) {
  MessageReader r;
  std::vector<int> out;
  auto drain = [&] {
    for (;;) {
      Json m;
      std::string why;
      MessageReader::Status s = r.Next(&m, &why);
      if (s == MessageReader::NEED_MORE) return;
      out.push_back(s);
      if (s == MessageReader::FATAL) return;
    }
  };
  if (bytewise) {
    for (char c : input) {
      r.Feed(&c, 1);
      drain();
      if (!out.empty() && out.back() == MessageReader::FATAL) break;
    }
  } else {
    r.Feed(input.data(), input.size());
    drain();
  }
  return out;
}

TEST(LspReader, FramesAndFaults) {
  const int M = MessageReader::MESSAGE, H = MessageReader::BAD_HEADER, J = MessageReader::BAD_JSON,
            F = MessageReader::FATAL;
  std::string ok = Framed(R"({"jsonrpc":"2.0","method":"x"})");
  struct Case {
    const char *what;
    std::string input;
    std::vector<int> statuses;
  } cases[] = {
      {"two messages back to back", ok + ok, {M, M}},
      {"other headers, any case, bare line feeds", "content-type: x\ncontent-LENGTH: 2\n\n{}", {M}},
      {"no Content-Length, then a good message", "Foo: 1\r\n\r\n" + ok, {H, M}},
      {"length not a number", "Content-Length: 1e3\r\n\r\n" + ok, {H, M}},
      {"header line without a colon", "garbage\r\n\r\n" + ok, {H, M}},
      {"body not JSON, then a good message", Framed("{\"a\":") + ok, {J, M}},
      {"body with bytes that are not UTF-8", Framed("\"\xff\""), {J}},
      {"length past the limit", "Content-Length: 999999999999\r\n\r\n", {F}},
      {"endless header", std::string(MessageReader::MAX_HEADER + 10, 'x'), {F}},
      {"half a message", ok.substr(0, ok.size() - 1), {}},
  };
  for (const Case &c : cases)
    for (bool bytewise : {false, true})
      EXPECT_EQ(Statuses(c.input, bytewise), c.statuses) << c.what << (bytewise ? " (bytewise)" : "");
}

// The writer's buffer is kept from one message to the next: a short message
// after a long one must be framed whole and alone, and bytes that are not
// UTF-8 are replaced rather than thrown on.
TEST(LspWriter, FramesEachMessageInTheKeptBuffer) {
  Json large = {{"jsonrpc", "2.0"}, {"method", "x"}, {"params", {{"text", std::string(100000, 'a')}}}};
  Json small = {{"jsonrpc", "2.0"}, {"id", 7}, {"result", "\xff\xe3\x81\x82"}};
  Json smallRead = {{"jsonrpc", "2.0"}, {"id", 7}, {"result", "\xef\xbf\xbd\xe3\x81\x82"}};
  std::string buffer;
  for (const auto &[sent, read] : {std::pair{large, large}, {small, smallRead}, {large, large}}) {
    size_t at = lsp::FrameInto(sent, &buffer);
    MessageReader r;
    r.Feed(buffer.data() + at, buffer.size() - at);
    Json back;
    std::string why;
    ASSERT_EQ(r.Next(&back, &why), MessageReader::MESSAGE) << why;
    EXPECT_EQ(r.Buffered(), 0u);
    EXPECT_EQ(back, read);
  }
}

// One line of text, and for each character boundary the byte column in the
// code page 932 form and the editor columns in UTF-8 and UTF-16.
TEST(LspText, ColumnsBothWaysAtEveryCharacter) {
  struct Case {
    const char *what;
    std::string line;
    std::vector<int> bytes, utf8, utf16;
  } cases[] = {
      {"ASCII", "&GOTO a", {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 4, 5, 6, 7}},
      {"kanji, kana, half-width kana", "表ソｱx", {0, 2, 4, 5, 6}, {0, 3, 6, 9, 10}, {0, 1, 2, 3, 4}},
      {"Cyrillic (two UTF-8 bytes)", "Жa", {0, 2, 3}, {0, 2, 3}, {0, 1, 2}},
      {"outside the BMP, substituted", "a😀b", {0, 1, 3, 4}, {0, 1, 5, 6}, {0, 1, 3, 4}},
      {"carriage return at the end", "あ\r", {0, 2}, {0, 3}, {0, 1}},
  };
  for (const Case &c : cases) {
    Text t = Text::FromEditor(c.line + "\nnext");
    for (size_t i = 0; i < c.bytes.size(); ++i) {
      EXPECT_EQ(t.EditorColumn(0, c.bytes[i], Units::UTF8), c.utf8[i]) << c.what << " #" << i;
      EXPECT_EQ(t.EditorColumn(0, c.bytes[i], Units::UTF16), c.utf16[i]) << c.what << " #" << i;
      EXPECT_EQ(t.ByteColumn(0, c.utf8[i], Units::UTF8), c.bytes[i]) << c.what << " #" << i;
      EXPECT_EQ(t.ByteColumn(0, c.utf16[i], Units::UTF16), c.bytes[i]) << c.what << " #" << i;
    }
    EXPECT_EQ(t.Cp932Line(1), "next") << c.what;
  }
  // Inside a character: the character's start; past the end: the end.
  Text t = Text::FromEditor("あ😀");
  EXPECT_EQ(t.EditorColumn(0, 1, Units::UTF16), 0);
  EXPECT_EQ(t.ByteColumn(0, 2, Units::UTF16), 2);  // half of the surrogate pair
  EXPECT_EQ(t.ByteColumn(0, 99, Units::UTF16), 4);
  EXPECT_EQ(t.EditorColumn(0, 99, Units::UTF16), 3);
}

TEST(LspText, ConversionKeepsCharactersAligned) {
  std::vector<lsp::Unconvertible> faults;
  Text t = Text::FromEditor("a😀\nй€b", &faults);
  ASSERT_EQ(faults.size(), 2u);
  EXPECT_EQ(faults[0].offset, 1u);
  EXPECT_EQ(faults[0].character, "😀");
  EXPECT_EQ(faults[1].character, "€");
  EXPECT_EQ(t.Cp932(), std::string("a") + lsp::SUBSTITUTE + "\n" + Sjis("й") + lsp::SUBSTITUTE + "b");
  int line, column;
  t.Utf8Position(faults[1].offset, Units::UTF16, &line, &column);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(column, 1);
  // From the library's side: a byte that is no character is one U+FFFD, a
  // lead byte at the line's end does not swallow the line feed.
  Text d = Text::FromLibrary(Sjis("表") + "\x80" + "a\x81\n" + Sjis("ソ"));
  EXPECT_EQ(d.Utf8(),
            "表\xEF\xBF\xBD"
            "a\xEF\xBF\xBD\nソ");
  EXPECT_EQ(d.EditorColumn(0, 3, Units::UTF16), 2);
  EXPECT_EQ(d.EditorColumn(1, 2, Units::UTF8), 3);
}

// The lookup the server encodes with gives what iconv gives, for every
// character that code page 932 has, and for those it lacks.
TEST(LspText, EncodesEveryCharacterAsIconvDoes) {
  std::string all;
  for (int lead = 0x81; lead <= 0xFC; ++lead)
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      std::string u = lsp::DecodeCp932({static_cast<char>(lead), static_cast<char>(trail)});
      if (u.find("\xEF\xBF\xBD") == std::string::npos) all += u;
    }
  for (int c = 0x01; c < 0x100; ++c) {
    std::string u = lsp::DecodeCp932(std::string(1, static_cast<char>(c)));
    if (u.find("\xEF\xBF\xBD") == std::string::npos) all += u;
  }
  std::vector<lsp::Unconvertible> faults;
  std::string ours = lsp::EncodeCp932(all, &faults), theirs = Sjis(all);
  size_t differ = std::mismatch(ours.begin(), ours.end(), theirs.begin(), theirs.end()).first - ours.begin();
  EXPECT_EQ(differ, ours.size()) << "first difference at byte " << differ << " of " << theirs.size();
  EXPECT_EQ(ours.size(), theirs.size());
  EXPECT_TRUE(faults.empty()) << faults.size() << " characters without a form, the first "
                              << faults[0].character;
  faults.clear();
  EXPECT_EQ(lsp::EncodeCp932("€😀\xC3(", &faults),
            std::string(lsp::SUBSTITUTE) + lsp::SUBSTITUTE + lsp::SUBSTITUTE + "(");
  ASSERT_EQ(faults.size(), 3u);  // no form, outside the BMP, not UTF-8
  EXPECT_EQ(faults[2].offset, 7u);
}

// An edit converts only the lines it touches: the result is the text made
// afresh from the edited whole, in both forms, with its faults.
TEST(LspText, EditsKeepBothFormsAsAFreshConversion) {
  const std::string start = "表😀a\nいろは€\r\n\nend";
  struct Case {
    const char *what;
    size_t from, to;
    std::string insert;
  } cases[] = {
      {"typing in the middle of a line", 7, 7, "x"},
      {"a character without a form, typed", 0, 0, "€"},
      {"a line break typed", 12, 12, "\n"},
      {"lines joined", 8, 9, ""},
      {"across lines, removing a fault", 3, 12, "ソ"},
      {"several lines pasted with faults", 18, 18, "😀\nア\n€"},
      {"at the very end", start.size(), start.size(), "\n"},
      {"everything replaced", 0, start.size(), "new"},
  };
  for (const Case &c : cases) {
    std::vector<lsp::Unconvertible> faults, fresh;
    Text t = Text::FromEditor(start, &faults);
    t.Replace(c.from, c.to, c.insert, &faults);
    std::string edited = start.substr(0, c.from) + c.insert + start.substr(c.to);
    Text f = Text::FromEditor(edited, &fresh);
    EXPECT_EQ(t.Utf8(), f.Utf8()) << c.what;
    EXPECT_EQ(t.Cp932(), f.Cp932()) << c.what;
    ASSERT_EQ(t.LineCount(), f.LineCount()) << c.what;
    for (int line = 0; line < f.LineCount(); ++line)
      EXPECT_EQ(t.Cp932Line(line), f.Cp932Line(line)) << c.what << " line " << line;
    ASSERT_EQ(faults.size(), fresh.size()) << c.what;
    for (size_t i = 0; i < fresh.size(); ++i) {
      EXPECT_EQ(faults[i].offset, fresh[i].offset) << c.what << " fault " << i;
      EXPECT_EQ(faults[i].character, fresh[i].character) << c.what << " fault " << i;
    }
  }
}

// The tool's decoding by table gives what iconv gives, run by run with a
// byte that is no character shown as \xNN: every one- and two-byte input,
// and runs where a lead byte stands before a line end, a character or
// nothing.
TEST(LspText, DecodesEveryByteSequenceAsIconvDoes) {
  tool::Converter c("UTF-8", "CP932");
  ASSERT_TRUE(c.ok());
  auto reference = [&](const std::string &in) {
    std::string out;
    for (size_t at = 0; at < in.size();) {
      at += c.Run(in, at, in.size(), &out);
      if (at < in.size()) out += tool::HexByte(static_cast<unsigned char>(in[at++]));
    }
    return out;
  };
  int differ = 0;
  std::string first;
  for (int a = 0; a < 256; ++a)
    for (int b = -1; b < 256; ++b) {
      std::string in(1, static_cast<char>(a));
      if (b >= 0) in += static_cast<char>(b);
      if (tool::Cp932ToUtf8(in) != reference(in) && differ++ == 0) first = in;
    }
  EXPECT_EQ(differ, 0) << "first at " << tool::HexByte(first[0]) << (first.size() > 1 ? tool::HexByte(first[1]) : "");
  for (const std::string &in : {Sjis("表") + "\x81\n" + Sjis("ア"), std::string("\x81\x81\x40"), std::string("a\x82"),
                               Sjis("ｱ表") + "\xFF\x80" + Sjis("a")})
    EXPECT_EQ(tool::Cp932ToUtf8(in), reference(in));
}

// `scenac lsp` on pipes, every read bounded in time so a fault never hangs
// the suite.
class Client {
 public:
  explicit Client(std::vector<std::string> args = {}) : tool_(WithCommand(std::move(args))) {
    if (!tool_.started()) abort();
  }
  void Raw(const std::string &bytes) { ASSERT_TRUE(tool_.Write(bytes)); }
  void Send(const Json &m) { Raw(Framed(m.dump())); }
  void Request(int id, const std::string &method, const Json &params = Json::object()) {
    Send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
  }
  void Notify(const std::string &method, const Json &params = Json::object()) {
    Send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
  }
  // The next message from the server; null after 10 s or at its end.
  Json Read() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      Json m;
      std::string why;
      if (reader_.Next(&m, &why) == MessageReader::MESSAGE) return m;
      int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
              .count());
      std::string got;
      if (left <= 0 || tool_.Read(&got, left) <= 0) return Json();
      reader_.Feed(got.data(), got.size());
    }
  }
  // The next message that satisfies want, skipping others.
  Json ReadUntil(const std::function<bool(const Json &)> &want) {
    for (Json m = Read(); !m.is_null(); m = Read())
      if (want(m)) return m;
    return Json();
  }
  Json Response(int id) {
    return ReadUntil([id](const Json &m) { return m.contains("id") && m["id"] == id; });
  }
  Json Diagnostics(const std::string &uri) {
    return ReadUntil([&](const Json &m) {
      return m.value("method", "") == "textDocument/publishDiagnostics" && m["params"]["uri"] == uri;
    })["params"];
  }
  Json Initialize(bool utf8) {
    Json caps = utf8 ? Json{{"general", {{"positionEncodings", {"utf-16", "utf-8"}}}}} : Json::object();
    Request(1, "initialize", {{"processId", nullptr}, {"rootUri", nullptr}, {"capabilities", caps}});
    Json r = Response(1);
    Notify("initialized");
    return r;
  }
  void CloseInput() { tool_.CloseInput(); }
  // Exit status within 10 s, or -1 when it is still running.
  int Wait() { return tool_.Wait(10000); }

 private:
  static std::vector<std::string> WithCommand(std::vector<std::string> args) {
    args.insert(args.begin(), "lsp");
    return args;
  }
  ToolChannel tool_;
  MessageReader reader_;
};

int ErrorCode(const Json &response) {
  return response.contains("error") ? response["error"]["code"].get<int>() : 0;
}

TEST(LspProtocol, NegotiatesPositionEncoding) {
  for (bool utf8 : {true, false}) {
    Client c;
    Json r = c.Initialize(utf8);
    EXPECT_EQ(r["result"]["capabilities"]["positionEncoding"], utf8 ? "utf-8" : "utf-16");
    c.Request(2, "shutdown");
    EXPECT_TRUE(c.Response(2)["result"].is_null());
    c.Notify("exit");
    EXPECT_EQ(c.Wait(), 0);
  }
}

TEST(LspProtocol, ErrorsAreTheProtocolsAndTheServerGoesOn) {
  Client c;
  c.Request(1, "textDocument/hover", {});
  EXPECT_EQ(ErrorCode(c.Response(1)), lsp::SERVER_NOT_INITIALIZED);
  c.Initialize(false);
  c.Raw(Framed("{not json"));
  EXPECT_EQ(ErrorCode(c.Read()), lsp::PARSE_ERROR);
  c.Raw(Framed(R"({"jsonrpc":"1.0","id":5,"method":"x"})"));
  EXPECT_EQ(ErrorCode(c.Read()), lsp::INVALID_REQUEST);
  c.Request(6, "initialize");
  EXPECT_EQ(ErrorCode(c.Response(6)), lsp::INVALID_REQUEST);
  c.Request(7, "no/such/method");
  EXPECT_EQ(ErrorCode(c.Response(7)), lsp::METHOD_NOT_FOUND);
  c.Notify("no/such/notification");  // ignored, as notifications get no answer
  c.Notify("textDocument/didOpen", {{"textDocument", {{"uri", 3}}}});  // logged, not fatal
  Json change = {{"textDocument", {{"uri", "file:///nowhere.txt"}, {"version", 2}}},
                 {"contentChanges", Json::array()}};
  c.Notify("textDocument/didChange", change);  // a closed document: logged
  Json where = {{"line", 0}, {"character", 0}};
  c.Request(8, "textDocument/hover",
            {{"textDocument", {{"uri", "file:///nowhere.txt"}}}, {"position", where}});
  EXPECT_EQ(ErrorCode(c.Response(8)), lsp::REQUEST_FAILED);
  Json doc = {{"uri", "file:///tmp/lsp-open.txt"}, {"languageId", "scenac"}, {"version", 1}, {"text", "a\n"}};
  c.Notify("textDocument/didOpen", {{"textDocument", doc}});
  c.Request(11, "textDocument/definition", {{"textDocument", {{"uri", doc["uri"]}}}, {"position", "here"}});
  EXPECT_EQ(ErrorCode(c.Response(11)), lsp::INVALID_PARAMS);
  c.Request(9, "shutdown");
  c.Response(9);
  c.Request(10, "shutdown");
  EXPECT_EQ(ErrorCode(c.Response(10)), lsp::INVALID_REQUEST);
  c.Notify("exit");
  EXPECT_EQ(c.Wait(), 0);
}

TEST(LspProtocol, EndsCleanlyWhenTheClientGoes) {
  struct Case {
    const char *what;
    std::string bytes;
    int status;
  } cases[] = {
      {"exit without shutdown", Framed(R"({"jsonrpc":"2.0","method":"exit"})"), 1},
      {"input closed in the middle of a message", "Content-Length: 100\r\n\r\n{\"jsonrpc\"", 1},
      {"input closed in the middle of a header", "Content-Len", 1},
      {"a length no client sends", "Content-Length: 99999999999\r\n\r\n", 1},
  };
  for (const Case &k : cases) {
    Client c;
    c.Raw(k.bytes);
    c.CloseInput();
    EXPECT_EQ(c.Wait(), k.status) << k.what;
  }
}

TEST(LspProtocol, UnconvertibleCharacterIsADiagnosticAtItsColumn) {
  for (bool utf8 : {true, false}) {
    Client c;
    c.Initialize(utf8);
    const std::string uri = "file:///tmp/lsp-test-doc.txt";
    c.Notify(
        "textDocument/didOpen",
        {{"textDocument", {{"uri", uri}, {"languageId", "scenac"}, {"version", 1}, {"text", "あ😀い\n"}}}});
    Json d = c.Diagnostics(uri);
    ASSERT_EQ(d["diagnostics"].size(), 1u) << d;
    Json range = d["diagnostics"][0]["range"];
    EXPECT_EQ(range["start"]["character"], utf8 ? 3 : 1);
    EXPECT_EQ(range["end"]["character"], utf8 ? 7 : 3);
    EXPECT_NE(d["diagnostics"][0]["message"].get<std::string>().find("😀"), std::string::npos);
    // An incremental change that removes the emoji clears it, under the new version.
    Json start = {{"line", 0}, {"character", utf8 ? 3 : 1}}, end = {{"line", 0}, {"character", utf8 ? 7 : 3}};
    c.Notify("textDocument/didChange",
             {{"textDocument", {{"uri", uri}, {"version", 2}}},
              {"contentChanges", {{{"range", {{"start", start}, {"end", end}}}, {"text", "う"}}}}});
    d = c.Diagnostics(uri);
    EXPECT_EQ(d["version"], 2);
    EXPECT_TRUE(d["diagnostics"].empty()) << d;
    c.Notify("textDocument/didClose", {{"textDocument", {{"uri", uri}}}});
    EXPECT_TRUE(c.Diagnostics(uri)["diagnostics"].empty());
  }
}
}  // namespace

namespace {
// A fresh folder with the given files (UTF-8 text as written).
std::string Folder(const std::map<std::string, std::string> &files) {
  static int made = 0;
  std::filesystem::path dir;
  do {
    dir = std::filesystem::temp_directory_path() /
          ("scenac-lsp-test-" + std::to_string(ThisProcessId()) + "-" + std::to_string(made++));
  } while (!std::filesystem::create_directory(dir));
  for (const auto &f : files) {
    std::filesystem::path file = dir / std::filesystem::u8path(f.first);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << f.second;
  }
  return dir.generic_u8string();
}

Json Doc(const std::string &uri, const std::string &text, int version = 1) {
  return {{"textDocument", {{"uri", uri}, {"languageId", "scenac"}, {"version", version}, {"text", text}}}};
}

}  // namespace

namespace {
// The diagnostic on a line whose message holds the text, or null.
Json On(const Json &published, int line, const std::string &text) {
  for (const Json &d : published["diagnostics"])
    if (d["range"]["start"]["line"] == line &&
        d["message"].get<std::string>().find(text) != std::string::npos)
      return d;
  return Json();
}

TEST(LspProtocol, TheLibrarysDiagnosticsFromUnsavedTextAndTheMacroFile) {
  std::string dir =
      Folder({{"game.mac", "MACRO hello = やあ\r\nMACRO broken\r\n"}, {"a.txt", "saved text\n"}});
  Client c;
  c.Request(1, "initialize",
            {{"rootUri", FileUri(dir)},
             {"capabilities", Json::object()},
             {"initializationOptions", {{"macroFile", "game.mac"}}}});
  c.Response(1);
  const std::string script = FileUri(dir + "/a.txt"), macro = FileUri(dir + "/game.mac");
  // The unsaved text counts, not the file.
  c.Notify("textDocument/didOpen", Doc(script, "始め:\n&NOPE x\n@hello 世界\n"));
  Json m = c.Diagnostics(macro);
  EXPECT_FALSE(On(m, 1, "=").is_null())
      << m;  // the definition without "=", on its own line of the macro file
  Json d = c.Diagnostics(script);
  Json nope = On(d, 1, "&NOPE");
  ASSERT_FALSE(nope.is_null()) << d;
  EXPECT_EQ(nope["severity"], 1);
  EXPECT_TRUE(On(d, 2, "hello").is_null()) << d;
  // Editing the macro file checks the scripts that read it again.
  c.Notify("textDocument/didOpen", Doc(macro, "MACRO other = x\r\n"));
  d = c.Diagnostics(script);
  EXPECT_FALSE(On(d, 2, "hello").is_null()) << d;
  c.Request(2, "shutdown");
  c.Response(2);
  c.Notify("exit");
  EXPECT_EQ(c.Wait(), 0);
  std::filesystem::remove_all(dir);
}

// A script with thousands of findings: every one is published, once, in
// the order of its lines, each at its own line and with its own text.
TEST(LspProtocol, EveryFindingOfALargeScriptInOrder) {
  const int errors = 2500;
  std::string text;
  for (int i = 0; i < errors; ++i) text += "&NOPE" + std::to_string(i) + "\ntext\n";
  std::string dir = Folder({});
  Client c;
  c.Request(1, "initialize", {{"rootUri", FileUri(dir)}, {"capabilities", Json::object()}});
  c.Response(1);
  const std::string uri = FileUri(dir + "/a.txt");
  c.Notify("textDocument/didOpen", Doc(uri, text));
  Json d = c.Diagnostics(uri)["diagnostics"];
  ASSERT_EQ(d.size(), static_cast<size_t>(errors));
  for (int i = 0; i < errors; ++i) {
    ASSERT_EQ(d[i]["range"]["start"]["line"], 2 * i) << d[i];
    ASSERT_NE(d[i]["message"].get<std::string>().find("&NOPE" + std::to_string(i)), std::string::npos) << d[i];
  }
  c.Request(2, "shutdown");
  c.Response(2);
  c.Notify("exit");
  EXPECT_EQ(c.Wait(), 0);
  std::filesystem::remove_all(dir);
}

// Completion, signature help and hovers that come from the command
// reference and the commands the compile saw on each line.
TEST(LspProtocol, CommandsCompleteAndExplainThemselves) {
  std::string dir = Folder({});
  Client c;
  c.Request(1, "initialize", {{"rootUri", FileUri(dir)}, {"capabilities", Json::object()}});
  c.Response(1);
  const std::string uri = FileUri(dir + "/a.txt");
  c.Notify("textDocument/didOpen", Doc(uri, "&TEX\n&TEXTMODE \n&SOUND_CTRL LOOP \n&TEXTMODE NORMAL\n"));
  c.Diagnostics(uri);
  auto at = [&](int line, int character) {
    return Json{{"textDocument", {{"uri", uri}}}, {"position", {{"line", line}, {"character", character}}}};
  };
  auto labels = [](const Json &items) {
    std::vector<std::string> out;
    for (const Json &i : items) out.push_back(i["label"]);
    return out;
  };
  c.Request(2, "textDocument/completion", at(0, 4));
  Json items = c.Response(2)["result"]["items"];
  auto mode =
      std::find_if(items.begin(), items.end(), [](const Json &i) { return i["label"] == "&TEXTMODE"; });
  ASSERT_NE(mode, items.end()) << items;
  EXPECT_EQ((*mode)["insertTextFormat"], 2);  // a snippet, "&" already typed
  EXPECT_EQ((*mode)["insertText"], "TEXTMODE ${1|SLOW,NORMAL,SYNC|}");
  c.Request(3, "textDocument/completion", at(1, 10));
  EXPECT_EQ(labels(c.Response(3)["result"]["items"]), (std::vector<std::string>{"SLOW", "NORMAL", "SYNC"}));
  c.Request(4, "textDocument/signatureHelp", at(2, 17));
  Json sig = c.Response(4)["result"];
  EXPECT_EQ(sig["activeParameter"], 1) << sig;
  EXPECT_EQ(sig["signatures"][0]["parameters"].size(), 2u) << sig;
  c.Request(5, "textDocument/hover", at(3, 3));
  std::string hover = c.Response(5)["result"]["contents"]["value"];
  EXPECT_NE(hover.find("&TEXTMODE"), std::string::npos) << hover;
  EXPECT_NE(hover.find("Set the text mode."), std::string::npos) << hover;
  std::filesystem::remove_all(dir);
}

// The server speaks the editor's language (initialize's locale), whatever
// the environment says, and the environment's when the editor names none.
TEST(LspProtocol, MessagesAreInTheEditorsLanguage) {
  struct Case {
    const char *lang;    // LANG of the server's environment
    const char *locale;  // initialize's locale, or null
    bool japanese;
  } cases[] = {{"", "ja", true},
               {"ja_JP.UTF-8", "en-US", false},
               {"ja_JP.UTF-8", nullptr, true},
               {"", nullptr, false}};
  std::string dir = Folder({{"a.txt", ""}});
  const std::string script = FileUri(dir + "/a.txt");
  SetEnv("LC_ALL", nullptr);  // LANG decides below
  SetEnv("LC_MESSAGES", nullptr);
  const char *was = getenv("LANG");
  std::string saved = was ? was : "";
  for (const Case &k : cases) {
    SetEnv("LANG", k.lang);
    Client c;
    Json params = {{"rootUri", FileUri(dir)}, {"capabilities", Json::object()}};
    if (k.locale) params["locale"] = k.locale;
    c.Request(1, "initialize", params);
    c.Response(1);
    c.Notify("textDocument/didOpen", Doc(script, "&NOPE\n&GOTO 行き先\n"));
    Json d = c.Diagnostics(script);
    // The library's own message is the same in both.
    EXPECT_FALSE(On(d, 0, "&NOPEは存在しないコマンドです").is_null()) << d;
    EXPECT_EQ(On(d, 1, "ラベル「行き先」").is_null(), !k.japanese) << k.lang << " " << d;
    EXPECT_EQ(On(d, 1, "jump to label").is_null(), k.japanese) << k.lang << " " << d;
    c.Request(2, "textDocument/rename",
              {{"textDocument", {{"uri", script}}},
               {"position", {{"line", 0}, {"character", 1}}},
               {"newName", "x"}});
    std::string refused = c.Response(2)["error"].value("message", "");
    EXPECT_EQ(refused.find("ラベル、マクロ、フラグだけ") != std::string::npos, k.japanese) << refused;
    c.Request(3, "shutdown");
    c.Response(3);
    c.Notify("exit");
    EXPECT_EQ(c.Wait(), 0);
  }
  if (was)
    SetEnv("LANG", saved.c_str());
  else
    SetEnv("LANG", nullptr);
  std::filesystem::remove_all(dir);
}
}  // namespace

namespace {
// A game of two scripts and a macro file; a.txt is open in the editor, b.txt
// only on disk.
//   a.txt                          b.txt
//   0 始め:                         0 終わり:
//   1 &GOTO 始め                    1 &IF 好感度 == 1 THEN &GOTO 終わり
//   2 &GOTOTEXT b.txt 終わり        2 &GOTOTEXT a.txt 始め
//   3 &PARAMETER 好感度 = 1         3 &PARAMETER 勇気 = 0
//   4 @hello x                      4 別:
//   5 次:
//   6 &GOTO 次
const char A_TXT[] = "始め:\n&GOTO 始め\n&GOTOTEXT b.txt 終わり\n&PARAMETER 好感度 = 1\n@hello x\n次:\n&GOTO 次\n";
const char B_TXT[] = "終わり:\n&IF 好感度 == 1 THEN &GOTO 終わり\n&GOTOTEXT a.txt 始め\n&PARAMETER 勇気 = 0\n別:\n";

class Game {
 public:
  // The two scripts and the macro file above; extra files are added, and
  // a.txt is opened with its text in extra when extra has one.
  explicit Game(const std::map<std::string, std::string> &extra = {}) {
    std::map<std::string, std::string> files = {
        {"a.txt", A_TXT}, {"b.txt", B_TXT}, {"game.mac", "MACRO hello = こんにちは\r\n"}};
    for (const auto &f : extra) files[f.first] = f.second;
    dir = Folder(files);
    c.Request(1, "initialize",
              {{"rootUri", FileUri(dir)},
               {"capabilities", Json::object()},
               {"initializationOptions", {{"macroFile", "game.mac"}}}});
    c.Response(1);
    c.Notify("textDocument/didOpen", Doc(Uri("a.txt"), files["a.txt"]));
    first = c.Diagnostics(Uri("a.txt"));
  }
  // The server is let go before its folder: Windows refuses to remove a
  // folder while the process that works in it still runs.
  ~Game() {
    c.CloseInput();
    c.Wait();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  std::string Uri(const std::string &name) const { return FileUri(dir + "/" + name); }
  Json At(int line, int character) const {
    return {{"textDocument", {{"uri", Uri("a.txt")}}}, {"position", {{"line", line}, {"character", character}}}};
  }
  Json Ask(const std::string &method, const Json &params) {
    c.Request(++id_, method, params);
    return c.Response(id_);
  }
  // "file:line" of each location, sorted and without repeats.
  std::vector<std::string> Places(const Json &locations) const {
    std::vector<std::string> out;
    for (const Json &l : locations.is_array() ? locations : Json::array({locations})) {
      std::string uri = l["uri"];
      out.push_back(uri.substr(uri.rfind('/') + 1) + ":" + std::to_string(l["range"]["start"]["line"].get<int>()));
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }
  std::string dir;
  Client c;
  Json first;  // the diagnostics a.txt was opened with

 private:
  int id_ = 1;
};

using Names = std::vector<std::string>;

TEST(LspProtocol, DefinitionsAndReferencesAcrossTheGame) {
  Game g;
  struct Case {
    const char *what, *method;
    int line, character;
    Names places;
  } cases[] = {
      {"a label from its jump", "textDocument/definition", 1, 7, {"a.txt:0"}},
      {"a label of another script from the link", "textDocument/definition", 2, 11, {"b.txt:0"}},
      {"a macro in the macro file", "textDocument/definition", 4, 2, {"game.mac:0"}},
      {"a flag where it is registered", "textDocument/definition", 3, 12, {"a.txt:3"}},
      {"a label: its line, its jump, a link from another script", "textDocument/references", 0, 0,
       {"a.txt:0", "a.txt:1", "b.txt:2"}},
      {"a flag across the game", "textDocument/references", 3, 12, {"a.txt:3", "b.txt:1"}},
      {"a macro's uses and its definition", "textDocument/references", 4, 2, {"a.txt:4", "game.mac:0"}},
      {"a label of the same name in another script is another label", "textDocument/references", 5, 0,
       {"a.txt:5", "a.txt:6"}},
  };
  for (const Case &k : cases) {
    Json params = g.At(k.line, k.character);
    if (std::string(k.method) == "textDocument/references") params["context"] = {{"includeDeclaration", true}};
    Json r = g.Ask(k.method, params);
    EXPECT_EQ(g.Places(r["result"]), k.places) << k.what << ": " << r;
  }
}

TEST(LspProtocol, RenamesEveryUseOrNone) {
  Game g;
  auto rename = [&](int line, int character, const std::string &to) {
    Json p = g.At(line, character);
    p["newName"] = to;
    return g.Ask("textDocument/rename", p);
  };
  // Each file's edited lines, or the refusal.
  auto edits = [&](const Json &r) {
    Names out;
    if (!r.contains("result")) return out;
    for (auto &f : r["result"]["changes"].items()) {
      std::string name = f.key().substr(f.key().rfind('/') + 1);
      for (const Json &e : f.value()) {
        EXPECT_EQ(e["newText"], "新") << r;
        out.push_back(name + ":" + std::to_string(e["range"]["start"]["line"].get<int>()) + ":" +
                      std::to_string(e["range"]["start"]["character"].get<int>()));
      }
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(edits(rename(5, 0, "新")), (Names{"a.txt:5:0", "a.txt:6:6"}));
  EXPECT_EQ(edits(rename(3, 12, "新")), (Names{"a.txt:3:11", "b.txt:1:4"}));
  // A label named by a link from another script, renamed from its line and
  // from the link.
  EXPECT_EQ(edits(rename(0, 0, "新")), (Names{"a.txt:0:0", "a.txt:1:6", "b.txt:2:16"}));
  EXPECT_EQ(edits(rename(2, 17, "新")), (Names{"a.txt:2:16", "b.txt:0:0", "b.txt:1:24"}));
  struct Refused {
    const char *what;
    int line, character;
    std::string to;
  } refused[] = {
      {"a name with a space", 5, 0, "a b"},
      {"a name that starts with a digit", 5, 0, "1a"},
      {"a character without a Shift_JIS form", 5, 0, "😀"},
      {"a label the script has", 5, 0, "始め"},
      {"a label the other script has, from the link", 2, 17, "別"},
      {"a flag another script registers", 3, 12, "勇気"},
      {"a command", 1, 1, "x"},
  };
  for (const Refused &k : refused) {
    Json r = rename(k.line, k.character, k.to);
    EXPECT_EQ(ErrorCode(r), lsp::REQUEST_FAILED) << k.what << ": " << r;
  }
}
}  // namespace

namespace {
// Outline, folding, colouring and the workspace's symbols of one script,
// all from the compile's index. Columns in UTF-8 bytes, as negotiated.
TEST(LspProtocol, OutlineFoldingAndColouringComeFromTheIndex) {
  const char TEXT[] =
      "始め:\n"                             // 0
      "#太郎 (v01) こんにちは$e\n"         // 1
      "; 注釈\n"                           // 2
      "\n"                                 // 3: the page ends
      "二:\n"                              // 4
      "地の文 &color ff0000 赤 &color\n"   // 5
      "&GOTO 二 ; 後\n";                   // 6
  std::string dir = Folder({{"c.txt", TEXT}});
  Client c;
  c.Request(1, "initialize",
            {{"rootUri", FileUri(dir)},
             {"capabilities", {{"general", {{"positionEncodings", {"utf-8"}}}}}}});
  Json legend = c.Response(1)["result"]["capabilities"]["semanticTokensProvider"]["legend"]["tokenTypes"];
  const std::string uri = FileUri(dir + "/c.txt");
  c.Notify("textDocument/didOpen", Doc(uri, TEXT));
  c.Diagnostics(uri);
  Json doc = {{"textDocument", {{"uri", uri}}}};

  c.Request(2, "textDocument/semanticTokens/full", doc);
  Json data = c.Response(2)["result"]["data"];
  std::vector<std::string> tokens;
  for (size_t i = 0, line = 0, column = 0; i + 4 < data.size(); i += 5) {
    line += data[i].get<size_t>();
    column = (data[i] == 0 ? column : 0) + data[i + 1].get<size_t>();
    tokens.push_back(std::to_string(line) + ":" + std::to_string(column) + "+" + data[i + 2].dump() + " " +
                     legend[data[i + 3].get<size_t>()].get<std::string>());
  }
  EXPECT_EQ(tokens, (Names{"0:0+6 label", "1:1+6 class", "1:9+3 property", "1:29+2 operator", "2:0+8 comment",
                           "4:0+3 label", "5:10+13 enumMember", "5:28+6 enumMember", "6:0+5 keyword",
                           "6:6+3 label", "6:10+5 comment"}));

  c.Request(3, "textDocument/documentSymbol", doc);
  Names outline;
  Json pages = c.Response(3)["result"];
  for (const Json &page : pages) {
    outline.push_back(page["name"].get<std::string>() + " " + page["range"]["start"]["line"].dump() + "-" +
                      page["range"]["end"]["line"].dump());
    for (const Json &label : page["children"])
      outline.push_back("  " + label["name"].get<std::string>() + " " + label["range"]["start"]["line"].dump());
  }
  EXPECT_EQ(outline, (Names{"page 1 0-3", "  始め 0", "page 2 4-7", "  二 4"}));

  c.Request(4, "textDocument/foldingRange", doc);
  Json folds = c.Response(4)["result"];
  ASSERT_EQ(folds.size(), 1u) << folds;
  EXPECT_EQ(folds[0]["startLine"], 0);
  EXPECT_EQ(folds[0]["endLine"], 2);

  c.Request(5, "workspace/symbol", {{"query", "二"}});
  Json symbols = c.Response(5)["result"];
  ASSERT_EQ(symbols.size(), 1u) << symbols;
  EXPECT_EQ(symbols[0]["location"]["uri"], uri);
  EXPECT_EQ(symbols[0]["location"]["range"]["start"]["line"], 4);
  std::filesystem::remove_all(dir);
}
}  // namespace

namespace {
// Editor columns (UTF-16, the default) of a line of text without characters
// outside the Basic Multilingual Plane.
int Utf16Length(const std::string &utf8) {
  return static_cast<int>(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// What completion offers for an argument: the names it takes, from the whole
// game, and nothing of another kind.
TEST(LspProtocol, CompletesTheNamesAnArgumentTakes) {
  struct Case {
    const char *what, *line;
    int kind;
    Names offered, notOffered;
  } cases[] = {
      {"a flag in a condition, registered here or by a closed script", "&IF 好", 6, {"好感度", "勇気"}, {"始め"}},
      {"a flag in a jump list's condition", "&CJUMP (\"x\",始め,勇", 6, {"好感度", "勇気"}, {"始め"}},
      {"a label after THEN", "&IF 好感度 == 1 THEN &GOTO ", 20, {"始め", "次"}, {"好感度", "終わり"}},
      {"a script in a link, in folders too", "&GOTOTEXT ", 17, {"b.txt", "sub/c.txt"}, {"a.txt", "game.mac"}},
      {"a script in a jump list", "&JUMPTEXT (\"x\",", 17, {"b.txt", "sub/c.txt"}, {"始め"}},
      {"a file of the asset folders", "&CG ", 17, {"bg01", "face"}, {"b.txt", "scenac"}},
  };
  std::string text = A_TXT;
  for (const Case &k : cases) text += std::string(k.line) + "\n";
  Game g({{"a.txt", text},
          {"scenac.json", R"({"assets": ["pics"]})"},
          {"pics/bg01.png", ""},
          {"pics/sub/face.bmp", ""},
          {"sub/c.txt", "x\n"}});
  int line = 7;  // the lines after A_TXT's
  for (const Case &k : cases) {
    Json r = g.Ask("textDocument/completion", g.At(line++, Utf16Length(k.line)));
    std::map<std::string, int> kinds;
    for (const Json &i : r["result"]["items"]) kinds[i["label"]] = i["kind"];
    for (const std::string &name : k.offered) {
      EXPECT_TRUE(kinds.count(name)) << k.what << ": " << name << " missing from " << r;
      if (kinds.count(name)) {
        EXPECT_EQ(kinds[name], k.kind) << k.what << ": " << name;
      }
    }
    for (const std::string &name : k.notOffered) EXPECT_FALSE(kinds.count(name)) << k.what << ": " << name;
  }
}

// Hovers on the names of a script say what and where they are, for a label
// of another script too.
TEST(LspProtocol, HoversTellWhatANameIs) {
  Game g(std::map<std::string, std::string>{
      {"a.txt", std::string(A_TXT) + "&GOTOTEXT nowhere.txt\n&GOTOTEXT nowhere.txt 始め\n"}});
  struct Case {
    const char *what;
    int line, character;
    Names says;
  } cases[] = {
      {"a label, where it stands", 1, 7, {"始め", "line 1,"}},
      {"a label of another script", 2, 17, {"終わり", "b.txt", "line 1,"}},
      {"a flag, where it is registered", 3, 12, {"好感度", "a.txt:4"}},
      {"a macro, its expansion", 4, 2, {"@hello", "こんにちは"}},
      {"a script of the game", 2, 11, {"b.txt", g.dir + "/b.txt"}},
      {"a script the game lacks", 7, 12, {"nowhere.txt", "not found"}},
      {"the label of a link to a script the game lacks", 8, 23, {"nowhere.txt", "not found"}},
  };
  for (const Case &k : cases) {
    Json r = g.Ask("textDocument/hover", g.At(k.line, k.character));
    std::string md = r["result"].is_object() ? r["result"]["contents"].value("value", "") : "";
    for (const std::string &part : k.says) EXPECT_NE(md.find(part), std::string::npos) << k.what << ": " << part << " in " << r;
  }
}

// A change that other open scripts depend on checks them again: the flags a
// script registers, the macros of the macro file.
TEST(LspProtocol, DependentScriptsAreCheckedAgain) {
  Game g(std::map<std::string, std::string>{{"d.txt", "&IF 新旗 == 1 THEN &GOTO x\nx:\n@bye\n"}});
  const std::string d = g.Uri("d.txt"), mac = g.Uri("game.mac");
  g.c.Notify("textDocument/didOpen", Doc(d, "&IF 新旗 == 1 THEN &GOTO x\nx:\n@bye\n"));
  Json first = g.c.Diagnostics(d);
  ASSERT_FALSE(On(first, 0, "新旗").is_null()) << first;
  ASSERT_FALSE(On(first, 2, "@bye").is_null()) << first;
  // a.txt registers the flag: d.txt no longer reads an unknown one.
  Json end = {{"line", 7}, {"character", 0}};
  g.c.Notify("textDocument/didChange",
             {{"textDocument", {{"uri", g.Uri("a.txt")}, {"version", 2}}},
              {"contentChanges", {{{"range", {{"start", end}, {"end", end}}}, {"text", "&PARAMETER 新旗 = 0\n"}}}}});
  Json again = g.c.Diagnostics(d);
  EXPECT_TRUE(On(again, 0, "新旗").is_null()) << again;
  EXPECT_FALSE(On(again, 2, "@bye").is_null()) << again;
  // The macro file, opened and edited, defines the macro for both scripts.
  g.c.Notify("textDocument/didOpen", Doc(mac, "MACRO hello = こんにちは\r\n"));
  Json top = {{"line", 0}, {"character", 0}};
  g.c.Notify("textDocument/didChange",
             {{"textDocument", {{"uri", mac}, {"version", 2}}},
              {"contentChanges", {{{"range", {{"start", top}, {"end", top}}}, {"text", "MACRO bye = さようなら\r\n"}}}}});
  // Opening and editing both publish: the edit's come last.
  Json last = g.c.Diagnostics(d);
  for (int i = 0; i < 3 && !On(last, 2, "@bye").is_null(); ++i) last = g.c.Diagnostics(d);
  EXPECT_TRUE(On(last, 2, "@bye").is_null()) << last;
  EXPECT_TRUE(On(last, 0, "新旗").is_null()) << last;
}
}  // namespace

namespace {
// A line with one edit applied; columns in UTF-16 units of a line without
// characters outside the Basic Multilingual Plane.
std::string Applied(const std::string &line, const Json &edit) {
  auto offset = [&](int character) {
    size_t at = 0;
    for (int n = 0; at < line.size() && n < character; ++n)
      for (++at; at < line.size() && (line[at] & 0xC0) == 0x80;) ++at;
    return at;
  };
  size_t from = offset(edit["range"]["start"]["character"]), to = offset(edit["range"]["end"]["character"]);
  return line.substr(0, from) + edit["newText"].get<std::string>() + line.substr(to);
}

// The quick fixes of a line: each "did you mean" as an edit of the name
// alone, whoever found it (the library's hints, the tool's checks), and a
// missing label defined.
TEST(LspProtocol, QuickFixesEditTheNameMeant) {
  const std::vector<std::string> lines = {
      "始まり:",
      "&GOTO 始まる",
      "&GOTP 始まり",
      "&PARAMETER 好感度 = 1",
      "&IF 好感度x == 1 THEN &GOTO 始まり",
      "@hellp",
      "&GOTO 遠く",
  };
  std::string text;
  for (const std::string &l : lines) text += l + "\n";
  Game g(std::map<std::string, std::string>{{"a.txt", text}});
  struct Case {
    const char *what;
    int line;
    std::string fixed;  // the line after the preferred fix; "" for none
    bool defines;       // a "define the label" fix is offered too
  } cases[] = {
      {"a label", 1, "&GOTO 始まり", true},
      {"a command", 2, "&GOTO 始まり", false},
      {"a flag", 4, "&IF 好感度 == 1 THEN &GOTO 始まり", false},
      {"a macro", 5, "@hello", false},
      {"a label with nothing near", 6, "", true},
      {"a line without faults", 3, "", false},
  };
  for (const Case &k : cases) {
    Json range = {{"start", {{"line", k.line}, {"character", 0}}}, {"end", {{"line", k.line}, {"character", 1}}}};
    Json r = g.Ask("textDocument/codeAction",
                   {{"textDocument", {{"uri", g.Uri("a.txt")}}}, {"range", range}, {"context", {{"diagnostics", Json::array()}}}});
    std::string fixed;
    bool defines = false;
    for (const Json &action : r["result"]) {
      EXPECT_EQ(action["kind"], "quickfix") << r;
      Json edits = action["edit"]["changes"][g.Uri("a.txt")];
      ASSERT_EQ(edits.size(), 1u) << r;
      if (edits[0]["newText"].get<std::string>().back() == '\n') {
        // At the end of the last line, which is empty.
        EXPECT_EQ(edits[0]["range"]["start"], (Json{{"line", lines.size()}, {"character", 0}})) << r;
        defines = true;
        continue;
      }
      EXPECT_EQ(edits[0]["range"]["start"]["line"], k.line) << k.what << ": " << r;
      if (action.value("isPreferred", false) && fixed.empty()) fixed = Applied(lines[k.line], edits[0]);
    }
    EXPECT_EQ(fixed, k.fixed) << k.what << ": " << r;
    EXPECT_EQ(defines, k.defines) << k.what << ": " << r;
  }
}
}  // namespace

namespace {
// The game's other scripts count as they do in a build: a label only another
// script jumps to is used, and a link to a script or label the game lacks is
// an error. A change to the links checks the scripts they lead to again.
TEST(LspProtocol, LinksBetweenScriptsAreCheckedAsTheBuildChecksThem) {
  const std::string links =
      "&GOTOTEXT a.txt 遠い\n"           // 0
      "&GOTOTEXT nowhere.txt\n"          // 1
      "&GOTOTEXT b.txt 無い\n"           // 2
      "&JUMPTEXT (\"x\",none.txt)\n"     // 3
      "&GOTOTEXT B.TXT 終わり\n"         // 4: names compare without case
      "&GOTOTEXT c.txt 自分\n"           // 5: a link to itself uses its label too
      "自分:\n";                         // 6
  Game g(std::map<std::string, std::string>{{"a.txt", std::string(A_TXT) + "遠い:\n孤独:\n"}, {"c.txt", links}});
  EXPECT_TRUE(On(g.first, 7, "遠い").is_null()) << g.first;
  EXPECT_EQ(On(g.first, 8, "孤独")["code"], "unused-label") << g.first;
  g.c.Notify("textDocument/didOpen", Doc(g.Uri("c.txt"), links));
  Json c = g.c.Diagnostics(g.Uri("c.txt"));
  // Each error underlines the name at fault: the script's, or the label's.
  struct Case {
    int line;
    const char *message;  // "" for none
    int from, to;         // UTF-16 columns
  } cases[] = {{0, "", 0, 0},
               {1, "no script \"nowhere.txt\" in the build", 10, 21},
               {2, "script \"b.txt\" defines no label \"無い\"", 16, 18},
               {3, "no script \"none.txt\" in the build", 15, 23},
               {4, "", 0, 0},
               {5, "", 0, 0},
               {6, "", 0, 0}};
  for (const Case &k : cases) {
    Json on = On(c, k.line, "");
    if (!*k.message) {
      EXPECT_TRUE(on.is_null()) << k.line << ": " << c;
      continue;
    }
    ASSERT_FALSE(on.is_null()) << k.line << ": " << c;
    EXPECT_EQ(on["message"], k.message);
    EXPECT_EQ(on["severity"], 1);
    EXPECT_EQ(on["range"]["start"]["character"], k.from) << on;
    EXPECT_EQ(on["range"]["end"]["character"], k.to) << on;
  }
  // The link to 遠い goes: a.txt hears of it.
  g.c.Notify("textDocument/didChange", {{"textDocument", {{"uri", g.Uri("c.txt")}, {"version", 2}}},
                                        {"contentChanges", {{{"text", "x\n"}}}}});
  // a.txt may hear once more of the c.txt opened above before it hears of
  // the change; what counts is that the change's word arrives.
  Json a = g.c.ReadUntil([&](const Json &m) {
    if (m.value("method", "") != "textDocument/publishDiagnostics" || m["params"]["uri"] != g.Uri("a.txt"))
      return false;
    Json unused = On(m["params"], 7, "遠い");
    return !unused.is_null() && unused["code"] == "unused-label";
  });
  EXPECT_FALSE(a.is_null()) << "a.txt never heard that nothing jumps to 遠い any more";
}
}  // namespace

namespace {
// A link leads where the build finds its script, from the game's root,
// without regard to case, "\\" between folders, the name as written; a
// link the build calls broken leads nowhere, and its line has the error.
TEST(LspProtocol, LinksLeadWhereTheBuildFindsTheirScript) {
  const std::string links =
      "&GOTOTEXT B.TXT\n"          // 0
      "&GOTOTEXT ./b.txt\n"        // 1
      "&GOTOTEXT 表\\e.txt\n"      // 2: the trail byte of 表 is a "\\" too
      "&GOTOTEXT b\n"              // 3: no extension is added
      "&GOTOTEXT e.txt\n"          // 4: only in the folder
      "&GOTOTEXT b.txt 別\n"       // 5
      "&GOTOTEXT b.txt 無い\n";    // 6
  const std::string inFolder =
      "&GOTOTEXT e.txt\n"          // 0: beside it, but not from the root
      "&GOTOTEXT 表/e.txt\n";      // 1
  Game g(std::map<std::string, std::string>{{"c.txt", links}, {"表/e.txt", inFolder}});
  struct Case {
    std::string script;
    int line;
    Names leads;  // empty: broken
  } cases[] = {
      {"c.txt", 0, {"b.txt:0"}},    {"c.txt", 1, {"b.txt:0"}}, {"c.txt", 2, {"e.txt:0"}},
      {"c.txt", 3, {}},             {"c.txt", 4, {}},          {"c.txt", 5, {"b.txt:4"}},
      {"c.txt", 6, {}},             {"表/e.txt", 0, {}},       {"表/e.txt", 1, {"e.txt:0"}},
  };
  std::map<std::string, Json> published;
  for (const char *script : {"c.txt", "表/e.txt"}) {
    g.c.Notify("textDocument/didOpen", Doc(g.Uri(script), script == std::string("c.txt") ? links : inFolder));
    published[script] = g.c.Diagnostics(g.Uri(script));
  }
  for (const Case &k : cases) {
    Json at = {{"textDocument", {{"uri", g.Uri(k.script)}}}, {"position", {{"line", k.line}, {"character", 11}}}};
    Json r = g.Ask("textDocument/definition", at);
    EXPECT_EQ(g.Places(r["result"].is_null() ? Json::array() : r["result"]), k.leads) << k.script << ":" << k.line << ": " << r;
    bool broken = !On(published[k.script], k.line, "").is_null();
    EXPECT_EQ(broken, k.leads.empty()) << k.script << ":" << k.line << ": " << published[k.script];
  }
}
}  // namespace

namespace {
// A macro renamed from a use or from where the macro file defines it: every
// use in the game, in any case, and its definitions (a later one of the same
// name too, so the first still wins); the "@" stays.
TEST(LspProtocol, RenamesAMacroWithItsDefinition) {
  const std::string macros = "MACRO hello = こんにちは\r\n  macro  bye=さようなら\r\nMACRO HELLO = 二度目\r\n";
  Game g(std::map<std::string, std::string>{{"game.mac", macros}, {"b.txt", std::string(B_TXT) + "@HELLO\n"}});
  const std::string mac = g.Uri("game.mac");
  g.c.Notify("textDocument/didOpen", Doc(mac, macros));
  Json fromUse = g.At(4, 2);
  Json fromDefinition = {{"textDocument", {{"uri", mac}}}, {"position", {{"line", 0}, {"character", 7}}}};
  Json fromLaterDefinition = {{"textDocument", {{"uri", mac}}}, {"position", {{"line", 2}, {"character", 8}}}};
  auto rename = [&](Json at, const std::string &to) {
    at["newName"] = to;
    return g.Ask("textDocument/rename", at);
  };
  for (const Json &at : {fromUse, fromDefinition, fromLaterDefinition}) {
    Json r = rename(at, "挨拶");
    Names edits;
    for (auto &f : r["result"]["changes"].items())
      for (const Json &e : f.value()) {
        EXPECT_EQ(e["newText"], "挨拶") << r;
        EXPECT_EQ(e["range"]["end"]["character"].get<int>() - e["range"]["start"]["character"].get<int>(), 5) << r;
        edits.push_back(f.key().substr(f.key().rfind('/') + 1) + ":" + e["range"]["start"]["line"].dump() + ":" +
                        e["range"]["start"]["character"].dump());
      }
    std::sort(edits.begin(), edits.end());
    EXPECT_EQ(edits, (Names{"a.txt:4:1", "b.txt:5:1", "game.mac:0:6", "game.mac:2:6"})) << at << r;
    for (const char *refused : {"bye", "BYE", "a b", "@x", ""})
      EXPECT_EQ(ErrorCode(rename(at, refused)), lsp::REQUEST_FAILED) << at << refused;
  }
  EXPECT_EQ(g.Ask("textDocument/prepareRename", fromUse)["result"]["start"]["character"], 1);
  EXPECT_EQ(g.Ask("textDocument/prepareRename", fromDefinition)["result"]["start"]["character"], 6);
  // Only the names of definitions can be renamed in the macro file.
  Json body = {{"textDocument", {{"uri", mac}}}, {"position", {{"line", 0}, {"character", 16}}}};
  EXPECT_TRUE(g.Ask("textDocument/prepareRename", body)["result"].is_null());
  EXPECT_EQ(ErrorCode(rename(body, "挨拶")), lsp::REQUEST_FAILED);
}
}  // namespace
