// The tool on each system it is built for: Japanese file and folder names,
// UTF-8 scripts, a build in worker processes and a language-server session
// give the same results everywhere, and the encodings agree character for
// character.
#include <cctype>
#include <csignal>
#include <chrono>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "support/fixture.h"
#include "support/tool_run.h"
#include "tools/encoding.h"

namespace {
namespace fs = std::filesystem;
using nlohmann::json;

#define EXPECT_CONTAINS(haystack, needle) EXPECT_NE((haystack).find(needle), std::string::npos) << (haystack)

fs::path U8(const std::string &utf8) { return fs::u8path(utf8); }

void Put(const std::string &utf8Path, const std::string &bytes) {
  fs::path p = U8(utf8Path);
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

std::string Get(const std::string &utf8Path) {
  std::ifstream f(U8(utf8Path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

const char MACROS[] = "MACRO 挨拶 = 「こんにちは」\r\n";
const char SCENE[] = "@挨拶\n「第一章の始まり」\n&GOTO 終わり\n終わり:\n「おしまい」\n";

using PlatformTest = ScenacTest;

// A UTF-8 script and macro file in folders named in Japanese compile to the
// code the library makes of their Shift_JIS form; diagnostics name the
// file as it was given, in UTF-8.
TEST_F(PlatformTest, JapaneseNamesAndUtf8Scripts) {
  Put("台本/第一章/始まり.txt", SCENE);
  Put("台本/マクロ.mac", MACROS);
  WriteFile("plain.txt", SCENE);
  WriteFile("plain.mac", MACROS);
  ToolResult r = RunTool({"compile", "台本/第一章/始まり.txt", "-m", "台本/マクロ.mac", "-o", "台本/第一章/始まり.bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string code = Get("台本/第一章/始まり.bin");
  Compiled library = CompileFile("plain.txt", "plain.mac");
  EXPECT_EQ(code, std::string(reinterpret_cast<const char *>(library.code.data()), library.code.size()));

  Put("台本/第一章/誤り.txt", "一行目\n&GOTO 行き先なし\n");
  r = RunTool({"compile", "台本/第一章/誤り.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_CONTAINS(r.err, "台本/第一章/誤り.txt:2:");
  EXPECT_CONTAINS(r.err, "行き先なし");
  // An output that exists is replaced whole.
  Put("台本/古い.bin", "old");
  ASSERT_EQ(RunTool({"compile", "台本/第一章/始まり.txt", "-m", "台本/マクロ.mac", "-o", "台本/古い.bin"}).status, 0);
  EXPECT_EQ(Get("台本/古い.bin"), code);
  for (const auto &e : fs::directory_iterator(U8("台本")))
    EXPECT_NE(e.path().filename().u8string()[0], '.') << "temporary file left: " << e.path().u8string();
}

// Worker processes compile a game in Japanese folders to the same files as
// one process does; a worker that dies fails only its script.
TEST_F(PlatformTest, BuildWithWorkersInJapaneseFolders) {
  Put("ゲーム/マクロ.mac", MACROS);
  for (int i = 1; i <= 6; ++i)
    Put("ゲーム/シナリオ/場面" + std::to_string(i) + ".txt",
        std::string(SCENE) + "「場面" + std::to_string(i) + "」\n");
  ToolResult one = RunTool({"build", "ゲーム", "-m", "ゲーム/マクロ.mac", "-o", "一つ", "-j", "1"});
  ASSERT_EQ(one.status, 0) << one.err;
  ToolResult three = RunTool({"build", "ゲーム", "-m", "ゲーム/マクロ.mac", "-o", "三つ", "-j", "3"});
  ASSERT_EQ(three.status, 0) << three.err;
  for (int i = 1; i <= 6; ++i) {
    std::string name = "/シナリオ/場面" + std::to_string(i) + ".bin";
    std::string code = Get("一つ" + name);
    EXPECT_FALSE(code.empty()) << name;
    EXPECT_EQ(Get("三つ" + name), code) << name;
  }

  SetEnv("SCENAC_TEST_WORKER_ABORT", "3.txt");
  ToolResult crashed = RunTool({"--lang", "en", "build", "ゲーム", "-m", "ゲーム/マクロ.mac", "-o", "落ちる", "-j", "2"});
  SetEnv("SCENAC_TEST_WORKER_ABORT", nullptr);
  EXPECT_EQ(crashed.status, 1);
  EXPECT_CONTAINS(crashed.err, "シナリオ/場面3.txt");
  EXPECT_CONTAINS(crashed.err, "crashed");
  for (int i : {1, 2, 4, 5, 6})
    EXPECT_EQ(Get("落ちる/シナリオ/場面" + std::to_string(i) + ".bin"),
              Get("一つ/シナリオ/場面" + std::to_string(i) + ".bin"));
}

#ifdef _WIN32
// A Windows program ends with this status on Ctrl+C or Break.
const int INTERRUPTED = static_cast<int>(0xC000013A);
#else
const int INTERRUPTED = 128 + SIGINT;
#endif

// Ctrl+C while a build is writing ends it with nothing half written:
// each output in place is whole, no temporary file is left, and no worker
// outlives the build.
TEST_F(PlatformTest, InterruptedBuildLeavesNoPartialOutput) {
  std::string scene;
  for (int i = 0; i < 300; ++i) scene += "「" + std::to_string(i) + "行目の台詞」\n&WAIT 1\n\n";
  const int SCRIPTS = 400;
  for (int i = 0; i < SCRIPTS; ++i) Put("大きい/場面" + std::to_string(i) + ".txt", scene);
  WriteFile("plain.txt", scene);
  Compiled library = CompileFile("plain.txt");
  const std::string code(reinterpret_cast<const char *>(library.code.data()), library.code.size());
  ASSERT_FALSE(code.empty());
  ToolOptions o;
  o.tag = "interrupted";
  o.ownGroup = true;
  ToolProcess build = StartTool({"build", "大きい", "-o", "出力", "-j", "2"}, o);
  // Once the first output is in place the build is under way.
  auto outputs = [] {
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(U8("出力"), ec), end; !ec && it != end; it.increment(ec))
      if (it->is_regular_file()) found.push_back(it->path());
    return found;
  };
  auto placed = [&] {
    size_t n = 0;
    for (const fs::path &p : outputs()) n += p.filename().u8string()[0] != '.';
    return n;
  };
  for (int i = 0; i < 2000 && placed() == 0; ++i) SleepMs(5);
  ASSERT_GT(placed(), 0u) << "the build wrote nothing";
  const std::vector<ProcessMark> workers = WorkersOf(build);
  EXPECT_FALSE(workers.empty()) << "the build's workers cannot be seen";
  ASSERT_TRUE(InterruptTool(build));
  ToolResult r = FinishTool(build, o.tag);
  EXPECT_EQ(r.status, INTERRUPTED) << r.err;
  int left = StillRunning(workers);
  for (int i = 0; i < 500 && left > 0; ++i) SleepMs(10), left = StillRunning(workers);
  EXPECT_EQ(left, 0) << "workers outlived the build";
  size_t whole = 0;
  for (const fs::path &p : outputs()) {
    std::string name = p.filename().u8string();
    if (name.rfind(".scenac", 0) == 0) continue;  // the build's lock and record
    EXPECT_NE(name[0], '.') << "temporary file left: " << p.u8string();
    if (name[0] == '.') continue;
    EXPECT_EQ(Get(p.u8string()), code) << p.u8string() << " is not whole";
    ++whole;
  }
  EXPECT_LT(whole, static_cast<size_t>(SCRIPTS)) << "the build ended before the interrupt";
}

// `scenac lsp` on two pipes, read message by message.
class LspClient {
 public:
  LspClient() : tool_({"lsp", "--debounce", "0"}) {}

  void Send(const json &message) {
    std::string body = message.dump();
    tool_.Write("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  }

  // The next message that satisfies want, or null after ten seconds.
  json Await(const std::function<bool(const json &)> &want) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      json m;
      while (Take(&m))
        if (want(m)) return m;
      if (std::chrono::steady_clock::now() > until || tool_.Read(&buffer_, 100) < 0) return json();
    }
  }

  void CloseInput() { tool_.CloseInput(); }
  int Wait() { return tool_.Wait(10000); }

 private:
  bool Take(json *m) {
    size_t end = buffer_.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    size_t length = std::stoul(buffer_.substr(buffer_.find(':') + 1, end));
    if (buffer_.size() < end + 4 + length) return false;
    *m = json::parse(buffer_.substr(end + 4, length));
    buffer_.erase(0, end + 4 + length);
    return true;
  }

  ToolChannel tool_;
  std::string buffer_;
};

// An editor's session: the server starts, reports the faults of an unsaved
// text in a Japanese-named folder at the file's own address, and ends
// cleanly when asked.
TEST_F(PlatformTest, LanguageServerSession) {
  Put("台本/開く.txt", "");
  std::string uri = FileUri(U8("台本/開く.txt"));
  LspClient client;
  client.Send({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"},
               {"params", {{"processId", nullptr}, {"rootUri", FileUri(U8("台本"))}, {"capabilities", json::object()}}}});
  json init = client.Await([](const json &m) { return m.value("id", 0) == 1; });
  ASSERT_TRUE(init.contains("result")) << init.dump();
  client.Send({{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", json::object()}});
  client.Send({{"jsonrpc", "2.0"},
               {"method", "textDocument/didOpen"},
               {"params", {{"textDocument", {{"uri", uri}, {"languageId", "scenac"}, {"version", 1},
                                             {"text", "一行目\n&GOTO 行き先なし\n"}}}}}});
  json published = client.Await([&](const json &m) {
    return m.value("method", "") == "textDocument/publishDiagnostics" && m["params"]["uri"] == uri &&
           !m["params"]["diagnostics"].empty();
  });
  ASSERT_FALSE(published.is_null()) << "no diagnostics for " << uri;
  bool named = false;
  for (const json &d : published["params"]["diagnostics"])
    named |= d["range"]["start"]["line"] == 1 && d["message"].get<std::string>().find("行き先なし") != std::string::npos;
  EXPECT_TRUE(named) << published.dump();
  client.Send({{"jsonrpc", "2.0"}, {"id", 2}, {"method", "shutdown"}});
  EXPECT_FALSE(client.Await([](const json &m) { return m.value("id", 0) == 2; }).is_null());
  client.Send({{"jsonrpc", "2.0"}, {"method", "exit"}});
  client.CloseInput();
  EXPECT_EQ(client.Wait(), 0);
}

// The conversions the tool reads and writes with, on the characters where
// code page 932 tables differ between systems, and over every character.
// Asked for Japanese, a writer reads every line of a compile in Japanese,
// the library's error and the tool's warning alike, on every system; the
// same run in English keeps the tool's lines English.
TEST_F(PlatformTest, MessagesInTheLanguageAskedFor) {
  Put("行き先.txt", "&NOPE\n&GOTO 行き先\n*here\n");
  ToolResult ja = RunTool({"--lang", "ja", "compile", "行き先.txt", "-Wall"});
  EXPECT_EQ(ja.status, 1) << ja.err;
  EXPECT_CONTAINS(ja.err, "行き先.txt:1:1: エラー: &NOPEは存在しないコマンドです");
  EXPECT_CONTAINS(ja.err, "ラベル「行き先」へジャンプしますが");
  EXPECT_EQ(ja.err.find("error:"), std::string::npos) << ja.err;
  ToolResult en = RunTool({"--lang", "en", "compile", "行き先.txt", "-Wall"});
  EXPECT_CONTAINS(en.err, "error: &NOPEは存在しないコマンドです");
  EXPECT_CONTAINS(en.err, "jump to label \"行き先\", which no line of the script defines");
  // A fault CLI11 finds itself, worded again.
  ToolResult usage = RunTool({"--lang", "ja", "compile"});
  EXPECT_EQ(usage.status, 2);
  EXPECT_CONTAINS(usage.err, "scenac: エラー: script を指定してください");
  // Workers are processes of their own, and speak the language asked for too.
  Put("ゲーム/場面.txt", "&GOTO 行き先\n&END\n");
  ToolResult build = RunTool({"--lang", "ja", "build", "ゲーム", "-o", "出力", "-j", "2", "-Wall"});
  EXPECT_CONTAINS(build.err, "ラベル「行き先」へジャンプしますが");
}

TEST(PlatformEncoding, EveryCharacterConvertsAsOnEverySystem) {
  struct Case {
    const char *utf8;
    const char *cp932;  // "" when there is no form
    const char *back;   // what the bytes read back as
  } cases[] = {
      {"ソ表ア", "\x83\x5C\x95\x5C\x83\x41", "ソ表ア"},  // trail bytes that look like ASCII
      {"ｱﾞｰ｡", "\xB1\xDE\xB0\xA1", "ｱﾞｰ｡"},              // half-width katakana
      {"～", "\x81\x60", "～"},
      // As text from other Japanese encodings writes them.
      {"〜", "\x81\x60", "～"},
      {"—", "\x81\x5C", "―"},
      {"‖", "\x81\x61", "∥"},
      {"−", "\x81\x7C", "－"},
      {"¢£¬", "\x81\x91\x81\x92\x81\xCA", "￠￡￢"},
      {"¥‾", "\x5C\x7E", "\\~"},
      {"∵≒", "\x81\xE6\x81\xE0", "∵≒"},             // NEC row 13 copies exist: the JIS form
      {"ⅰ纊", "\xFA\x40\xFA\x5C", "ⅰ纊"},           // IBM extensions over the NEC-selected copies
      {"\xEE\x80\x80", "\xF0\x40", "\xEE\x80\x80"},  // user-defined area, U+E000
      {"\xC2\x80", "", ""},                          // U+0080
      {"\xEF\xA3\xB0", "", ""},                      // U+F8F0
      {"€", "", ""},
      {"😀", "", ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(tool::ToCp932(c.utf8), c.cp932) << c.utf8;
    if (*c.cp932) {
      EXPECT_EQ(tool::Cp932ToUtf8(c.cp932), c.back) << c.utf8;
    }
  }
  EXPECT_EQ(tool::Cp932ToUtf8("\x87\x9A\xED\x40"), "∵纊");  // the copies read as the same characters
  for (const char *single : {"\x80", "\xA0", "\xFD", "\xFE", "\xFF"})
    EXPECT_EQ(tool::Cp932ToUtf8(single), tool::HexByte(static_cast<unsigned char>(*single))) << "byte is no character";

  // Every one- and two-byte code read, every character of the Basic
  // Multilingual Plane written, summed up in one number that is the same on
  // every system.
  tool::Converter decode("UTF-8", "CP932"), encode("CP932", "UTF-16LE");
  ASSERT_TRUE(decode.ok() && encode.ok());
  uint64_t sum = 1469598103934665603ull;
  auto mix = [&](const std::string &s) {
    for (unsigned char b : s) sum = (sum ^ b) * 1099511628211ull;
    sum = (sum ^ 0xFF) * 1099511628211ull;
  };
  for (unsigned code = 0; code < 0x10000; ++code) {
    std::string in = code < 0x100 ? std::string(1, static_cast<char>(code))
                                  : std::string{static_cast<char>(code >> 8), static_cast<char>(code)};
    if (code >= 0x100 && ((code & 0xFF) < 0x40 || (code >> 8) < 0x81)) continue;
    std::string out;
    if (decode.Run(in, 0, in.size(), &out) == in.size()) mix(in + "=" + out);
  }
  for (unsigned cp = 1; cp < 0x10000; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::string in = {static_cast<char>(cp & 0xFF), static_cast<char>(cp >> 8)}, out;
    if (encode.Run(in, 0, 2, &out) == 2) mix(in + "=" + out);
  }
  // Taken from the POSIX build, whose conversions are iconv's.
  EXPECT_EQ(sum, 1574137247997981103ull) << "the table differs from iconv's CP932";
}

}  // namespace
