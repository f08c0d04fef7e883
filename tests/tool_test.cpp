// End-to-end tests of the scenac tool: the built binary run on fixtures in a
// fresh folder, its output and files checked, and where it matters compared
// with what the library gives in this process.
#include <fcntl.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <set>

#include "core/code.h"
#include "core/opcodes.h"
#include "support/fixture.h"
#include "support/tool_run.h"

namespace {
namespace fs = std::filesystem;

bool Exists(const std::string &path) { return fs::exists(path); }

// UTF-8 text as UTF-16 in either byte order, without a mark.
std::string Utf16(const std::string &utf8, bool bigEndian) {
  // Each pass of the loop reads one UTF-8 sequence and emits one or two 16-bit units. For 一, bytes
  // E4 B8 80, the lead gives extra = 2 and the bits 4; adding 38 and then 00, six bits at a time,
  // gives 0x4E00, written as 00 4E in little-endian order or 4E 00 in big-endian.
  std::string out;
  // Swaps the bytes within one unit only. A surrogate pair passes through here as two calls, so
  // its high half comes first in either byte order.
  auto unit = [&](unsigned u) {
    char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
  };
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    // The lead byte alone decides the length, so the input has to be well-formed UTF-8; the mask
    // 0x3F >> extra then keeps the lead's payload bits: 5, 4 or 3 of them for sequences of 2, 3 or
    // 4 bytes.
    int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    unsigned cp = extra == 0 ? c : c & (0x3F >> extra);
    // The bound on i + k keeps a sequence cut off at the end of the string from being read past
    // its last byte.
    for (int k = 1; k <= extra && i + k < utf8.size(); ++k) cp = cp << 6 | (utf8[i + k] & 0x3F);
    i += static_cast<size_t>(extra) + 1;
    // Code points above 0xFFFF need a surrogate pair. For U+1F600 the remainder is 0xF600, whose
    // upper ten bits are 0x3D and lower ten 0x200, giving D83D DE00.
    if (cp >= 0x10000) {
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out;
}

class ToolTest : public ScenacTest {
 protected:
  // Runs the tool with args in the test folder; input goes to its stdin.
  ToolResult Tool(const std::vector<std::string> &args, const std::string &input = "") {
    ToolOptions o;
    o.tag = "";  // .stdin, .stdout and .stderr
    return RunTool(args, input, o);
  }
  // Writes UTF-8 text unchanged (WriteFile converts to Shift_JIS).
  std::string WriteUtf8(const std::string &name, const std::string &text) { return WriteBytes(name, text); }
  // The code the library compiles from a Shift_JIS file in this process.
  std::string LibraryCode(const std::string &script, const std::string &macro = "") {
    // Unlike the tool, which starts as a new process for each run, this helper can compile several
    // times within one test process, so the labels are initialised before every compile.
    Label_Init();
    Compiled c = CompileFile(script, macro);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot
    // be used in a function that returns a string. After a failed compile the listing is reported
    // and the caller still gets whatever code there is.
    EXPECT_NE(c.result, nullptr) << c.listing;
    return std::string(c.code.begin(), c.code.end());
  }
};

// The haystack is written twice: once for the search and once for the failure message, which gtest
// evaluates only when the check fails. Where the argument is itself a Tool(...) call, a failing
// check therefore runs the tool a second time, and the text printed is that of the second run.
#define EXPECT_CONTAINS(haystack, needle) EXPECT_NE((haystack).find(needle), std::string::npos) << (haystack)
#define EXPECT_LACKS(haystack, needle) EXPECT_EQ((haystack).find(needle), std::string::npos) << (haystack)

// This is the text of the macro file, with CR LF line ends; the script that uses its two macros is
// SCENE.
const char *const SCRIPT =
    "MACRO 挨拶 = こんにちは、世界\r\n"
    "MACRO 締め = またね\r\n";
// In Shift_JIS the second byte of both ソ and 表 is 0x5C, the code of the backslash, so a reader
// that goes byte by byte would misread that line. The rest brings in a comment, two macro uses, a
// blank line and a jump to a label further down.
const char *const SCENE =
    "; 最初の場面\n"
    "@挨拶\n"
    "「ソ表ア」と言った。\n"
    "\n"
    "@締め\n"
    "&GOTO 終わり\n"
    "終わり:\n";

// The same script and macro file are compiled in both encodings, and the Shift_JIS result serves
// as the reference: the tool's UTF-8 result and the library's own code must both equal it byte for
// byte.
TEST_F(ToolTest, Utf8AndShiftJisInputsGiveTheLibrarysCode) {
  WriteFile("sjis.txt", SCENE);
  WriteFile("sjis.mac", SCRIPT);
  WriteUtf8("utf8.txt", SCENE);
  WriteUtf8("utf8.mac", SCRIPT);
  // An empty folder of its own stands in for the system's temporary folder while the UTF-8 runs go
  // on, so that any file they leave behind shows up in the is_empty check.
  fs::create_directory("tmp");
  std::string tmp = fs::absolute("tmp").u8string();
  SetEnv("TMPDIR", tmp.c_str());
  for (const char *encoding : {"auto", "utf-8"}) {
    ToolResult r = Tool({"compile", "utf8.txt", "-m", "utf8.mac", "--encoding", encoding, "-o", "utf8.bin"});
    EXPECT_EQ(r.status, 0) << r.err;
  }
  SetEnv("TMPDIR", nullptr);
  EXPECT_TRUE(fs::is_empty("tmp")) << "the converted macro file is left behind";
  ToolResult r = Tool({"compile", "sjis.txt", "-m", "sjis.mac", "-o", "sjis.bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string code = SlurpFile("sjis.bin");
  EXPECT_EQ(SlurpFile("utf8.bin"), code);
  EXPECT_EQ(LibraryCode("sjis.txt", "sjis.mac"), code);
  // Read as Shift_JIS, the UTF-8 bytes are other text (and the macros unknown).
  r = Tool({"compile", "utf8.txt", "-m", "utf8.mac", "--encoding", "sjis", "-o", "other.bin"});
  // Two outcomes are accepted here: the compile fails and writes nothing, or it succeeds with code
  // that differs from the right one.
  EXPECT_TRUE(!Exists("other.bin") || SlurpFile("other.bin") != code);
}

// Columns count characters, not bytes: two kana stand before the emoji, so it is at column 3,
// although it begins at the seventh byte of its UTF-8 line.
TEST_F(ToolTest, UnconvertibleCharacterFailsWithItsPosition) {
  WriteUtf8("emoji.txt", "一行目\nあい😀う\n");
  ToolResult r = Tool({"compile", "emoji.txt", "-o", "emoji.bin"});
  EXPECT_EQ(r.status, 1);
  EXPECT_CONTAINS(r.err, "emoji.txt:2:3: error: character \"😀\" has no Shift_JIS (CP932) form");
  EXPECT_FALSE(Exists("emoji.bin"));
  // E3 81 begins a three-byte sequence, and the space takes the place of its third byte. The fault
  // is reported at the sequence's first byte, which is also the only byte the message names.
  WriteUtf8("broken.txt", "ok\n\xE3\x81 x\n");
  r = Tool({"compile", "broken.txt", "--encoding", "utf-8"});
  EXPECT_EQ(r.status, 1);
  EXPECT_CONTAINS(r.err, "broken.txt:2:1: error: character \"\\xE3\" is not valid UTF-8");
  // auto takes invalid UTF-8 as Shift_JIS, so this compiles without a fault message.
  EXPECT_LACKS(Tool({"compile", "broken.txt"}).err, "not valid UTF-8");
}

// Bytes the tool cannot read exactly are refused before the library sees
// them, each fault with its place; nothing is written.
TEST_F(ToolTest, DamagedInputsAreRefusedWithTheirPlace) {
  // The fixed seed makes the noise the same in every run, since the standard specifies the
  // generator's output; the cast keeps the low byte of each number.
  std::mt19937 random(17);
  std::string noise(4096, '\0');
  for (char &c : noise) c = static_cast<char>(random());
  // One fault a line for 25 lines, to show the limit on the report: the first 20 are listed, the
  // last of them at 20:1, and the other 5 are only counted in the closing note.
  std::string emoji;
  for (int i = 0; i < 25; ++i) emoji += "😀\n";
  // The message is a part of standard error, and its place is a line and a character column. With
  // the lead byte at a line end, two double-byte characters come before \x82, so the column is 3
  // and not 5. The NUL case gives its length, 8, because a string built from the bare literal
  // would stop at the NUL.
  struct Case {
    const char *what;
    std::string bytes;
    const char *encoding;
    const char *message;
  } cases[] = {
      {"UTF-8 with a stray byte", "#春香 (v001) こんにちは。\nカフェ\xe9に行こう。\n", "auto",
       "in.txt:2:4: error: the file is neither valid UTF-8 nor valid Shift_JIS (CP932)"},
      {"the same named as UTF-8", "#春香 (v001) こんにちは。\nカフェ\xe9に行こう。\n", "utf-8",
       "in.txt:2:4: error: character \"\\xE9\" is not valid UTF-8"},
      {"a NUL byte", std::string("abc\0def\n", 8), "auto", "in.txt:1:4: error: this is a binary file"},
      {"random bytes", noise, "auto", "error: this is a binary file"},
      {"UTF-16 named as Shift_JIS", "\xFF\xFE" + Utf16("一行\n", false), "sjis", "the file is UTF-16LE text"},
      {"CR-only line ends", "一行\r&GOTO 終\r終:\r", "auto",
       "in.txt:1:3: error: the lines end in a carriage return alone"},
      {"a lone CR", "一行\n二\r行\n", "utf-8", "in.txt:2:2: error: carriage return without a line feed"},
      {"a lead byte at a line end", Sjis("一行") + "\x82\n&GOTO a\na:\n", "sjis",
       "in.txt:1:3: error: Shift_JIS lead byte \\x82 has no second byte before the line end"},
      {"a byte no Shift_JIS character", Sjis("一行\n二") + "\x85\x40" + "\n", "auto",
       "in.txt:2:2: error: \"\\x85\\x40\" is not a Shift_JIS (CP932) character"},
      {"a control byte", "一\x1b[0m\n", "auto", "in.txt:1:2: error: control character \\x1B"},
      {"a byte-order mark named as Shift_JIS", "\xEF\xBB\xBF一\n", "sjis", "byte-order mark"},
      {"every unconvertible character", emoji, "auto",
       "in.txt:20:1: error: character \"😀\" has no Shift_JIS (CP932) form\nin.txt: note: 5 more faults not "
       "shown"},
  };
  for (const Case &c : cases) {
    WriteBytes("in.txt", c.bytes);
    ToolResult r = Tool({"compile", "in.txt", "--encoding", c.encoding, "-o", "in.bin"});
    EXPECT_EQ(r.status, 1) << c.what << "\n" << r.err;
    EXPECT_CONTAINS(r.err, c.message);
    EXPECT_LACKS(r.err, "コンパイル");  // the library never saw it
    EXPECT_FALSE(Exists("in.bin")) << c.what;
  }
  // Every fault of one file at once, in file order.
  WriteBytes("in.txt", "a😀\n\xE3\nb\x01😀\n");
  EXPECT_EQ(Tool({"compile", "in.txt", "--encoding", "utf-8"}).err,
            "in.txt:1:2: error: character \"😀\" has no Shift_JIS (CP932) form\n"
            "in.txt:2:1: error: character \"\\xE3\" is not valid UTF-8\n"
            "in.txt:3:2: error: control character \\x01 in the text\n"
            "in.txt:3:3: error: character \"😀\" has no Shift_JIS (CP932) form\n");
}

// The whole-file check that lets clean Shift_JIS through untouched must
// stop wherever the full reading would find a fault: at the first use of a
// lead byte's row, inside a run of two-byte characters, and at the file's
// last byte, where a lead byte meets the end of the text.
TEST_F(ToolTest, ShiftJisCheckEdges) {
  // Three characters with three different lead bytes, 0x82, 0x88 and 0x8D, so that a case can
  // bring in a new row wherever it wants one.
  const std::string a = Sjis("あ"), kanji = Sjis("亜"), other = Sjis("黒");
  // In the long runs the column follows from the length: 37 plain bytes put the fault at column
  // 38, and 16 put it at 17. The lengths 15, 16 and 31 lie on or next to multiples of 16, where a
  // check that takes many bytes at once has its joins. The case with \r\n and then \r\r\n shows
  // that only the CR without a line feed right after it is a fault.
  struct Case {
    std::string bytes;
    const char *fault;  // nullptr: compiles
  } cases[] = {
      {a + kanji + other + "\n" + other + a + "\n", nullptr},  // rows met for the first time inside a run
      {"\xB1\xB2" + a + "x\r\n", nullptr},                    // one-byte katakana, CR LF
      {a + kanji + "\x85\x40\n", "in.txt:1:3: error: \"\\x85\\x40\" is not a Shift_JIS (CP932) character"},
      {a + a + "\x82\x20\n", "in.txt:1:3: error: Shift_JIS lead byte \\x82 is followed by a byte"},
      {a + a + "\x82", "in.txt:1:3: error: Shift_JIS lead byte \\x82 has no second byte"},
      {"x\n\x88", "in.txt:2:1: error: Shift_JIS lead byte \\x88 has no second byte"},
      {"\x80" + a + "\n", "in.txt:1:1: error: byte \\x80 is not a Shift_JIS (CP932) character"},
      {a + "\xFD\n", "in.txt:1:2: error: byte \\xFD is not a Shift_JIS (CP932) character"},
      // Long runs of plain bytes are checked many at a time: a fault at any
      // place in such a run, and plain bytes of every kind up to its end.
      {std::string(37, 'x') + "\x7F" + std::string(30, 'y') + "\n", "in.txt:1:38: error: control character \\x7F"},
      {std::string(16, 'x') + "\x01" + std::string(30, 'y') + "\n", "in.txt:1:17: error: control character \\x01"},
      {std::string(31, 'x') + "\ry\n", "in.txt:1:32: error: carriage return without a line feed"},
      {std::string(15, 'x') + "\r\n" + std::string(20, 'x') + "\r\r\n", "in.txt:2:21: error: carriage return without"},
      {std::string(40, 'x') + "\x80\n", "in.txt:1:41: error: byte \\x80 is not a Shift_JIS (CP932) character"},
      {"abcdefghijklmnopqrstuvwxyz0123456789\t !~\r\n" + std::string(33, 'z') + "\n", nullptr},
  };
  // The encoding is named, so what is tested is the Shift_JIS check itself and not the detection
  // of the encoding.
  for (const Case &c : cases) {
    WriteBytes("in.txt", c.bytes);
    ToolResult r = Tool({"compile", "in.txt", "--encoding", "sjis", "-o", "in.bin"});
    if (!c.fault) {
      EXPECT_EQ(r.status, 0) << r.err;
      continue;
    }
    EXPECT_EQ(r.status, 1) << c.fault;
    EXPECT_CONTAINS(r.err, c.fault);
    // The clean cases write in.bin under this same name, so this also holds the tool to removing
    // an earlier output when a compile fails.
    EXPECT_FALSE(Exists("in.bin")) << c.fault;
  }
}

// UTF-16 in either byte order, marked or not, and UTF-8 with a byte-order
// mark read as the same text as Shift_JIS.
TEST_F(ToolTest, Utf16AndMarkedUtf8ReadAsTheirText) {
  const std::string text = "一行目\n\n&GOTO 終\n終:\n";
  WriteFile("sjis.txt", text);
  std::string code = LibraryCode("sjis.txt");
  // No --encoding is given for these, so the tool has to tell the form from the bytes. Two of the
  // five forms are UTF-16 without a mark, where only the text itself shows the byte order.
  const std::string forms[] = {"\xFF\xFE" + Utf16(text, false), "\xFE\xFF" + Utf16(text, true),
                               Utf16(text, false), Utf16(text, true), "\xEF\xBB\xBF" + text};
  for (const std::string &bytes : forms) {
    WriteBytes("in.txt", bytes);
    ToolResult r = Tool({"compile", "in.txt", "-o", "in.bin"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(SlurpFile("in.bin"), code);
  }
}

TEST_F(ToolTest, DiagnosticsNameTheOneBasedLine) {
  WriteFile("bad.txt", "&NOPE\n普通の行\n&ALSO x\n");
  // An output from before the failing compile; the check further down that bad.bin is gone depends
  // on this file having been there.
  WriteFile("bad.bin", "old");
  ToolResult r = Tool({"compile", "bad.txt", "-o", "bad.bin"});
  EXPECT_EQ(r.status, 1);
  EXPECT_CONTAINS(r.err, "bad.txt:1:1: error: &NOPEは存在しないコマンドです\n");
  EXPECT_CONTAINS(r.err, "bad.txt:3:1: error: &ALSOは存在しないコマンドです\n");
  EXPECT_CONTAINS(r.err, "bad.txt: note: エラー数　2\n");
  // The library's notice about a missing macro file never comes: without
  // -m there is none to read, and a named one that cannot be read is a
  // usage error before the compile.
  EXPECT_LACKS(r.err, "マクロファイルが見つからなかった");
  // Status 2, not 1: the run ends over its arguments, although the script named here has faults of
  // its own.
  ToolResult named = Tool({"compile", "bad.txt", "-m", "none.mac"});
  EXPECT_EQ(named.status, 2);
  EXPECT_CONTAINS(named.err, "scenac: error: cannot read macro file none.mac");
  EXPECT_FALSE(Exists("bad.bin")) << "a failed compile leaves no code that could pass for its own";
  r = Tool({"compile", "bad.txt", "--raw-messages"});
  EXPECT_CONTAINS(r.err, Sjis("0　&NOPEは存在しないコマンドです\n"));
  EXPECT_CONTAINS(r.err, Sjis("2　&ALSOは存在しないコマンドです\n"));
  EXPECT_CONTAINS(r.err, Sjis("3　エラー数　2\n"));
  // A macro definition without "=" is placed in the macro file.
  WriteFile("m.mac", "; macros\r\nMACRO a = x\r\nMACRO b x\r\n");
  WriteFile("ok.txt", "@a\n");
  r = Tool({"compile", "ok.txt", "-m", "m.mac"});
  EXPECT_CONTAINS(r.err, "m.mac:3: error: =が見つかりませんでした\n");
}

// The statuses follow one scheme: 0 for success, 1 for faults in the script, 2 for a command line
// that cannot be carried out, which includes inputs that cannot be read and a damaged flag file
// given to compile.
TEST_F(ToolTest, ExitStatuses) {
  WriteFile("good.txt", "テキスト\n");
  WriteFile("bad.txt", "&NOPE\n");
  // The length is given because the bytes contain NULs. The file has to exist and be readable, so
  // that the failure comes from its content and not from a missing file.
  WriteBytes("damaged.dat", std::string("\1\0\0\0\x7F\0\0\0x", 9));
  // The key 256 is the first value that no longer fits in the single byte a scrambled file keeps
  // for it.
  struct Case {
    std::vector<std::string> args;
    int status;
    const char *message;
  } cases[] = {
      {{"compile", "good.txt"}, 0, "note: コンパイルはきちんと通りました"},
      {{"compile", "bad.txt"}, 1, "error:"},
      {{"compile", "missing.txt"}, 2, "cannot read missing.txt"},
      {{"compile", "good.txt", "--flags", "missing.dat"}, 2, "cannot read flag file missing.dat"},
      {{"compile", "good.txt", "--global-flags", "damaged.dat"}, 2, "damaged.dat: error: damaged save file"},
      {{"compile", "good.txt", "--encoding", "latin1"}, 2, "--encoding"},
      {{"compile"}, 2, "script is required"},
      {{"frobnicate"}, 2, "subcommand"},
      {{"dump", "missing.bin"}, 2, "cannot read missing.bin"},
      {{"scramble", "good.txt", "x.scz", "--key", "256"}, 2, "--key"},
      {{"build", "nofolder"}, 2, "cannot read folder nofolder"},
  };
  for (const Case &c : cases) {
    ToolResult r = Tool(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "") << "\n"
                                  << r.err;
    EXPECT_CONTAINS(r.err, c.message);
  }
  // Help that was asked for goes to standard output with status 0, unlike the messages above,
  // which are looked for on standard error.
  ToolResult help = Tool({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char *sub : {"compile", "dump", "verify", "scramble", "unscramble", "flags", "marks", "build"})
    EXPECT_CONTAINS(help.out, sub);
}

// A code file holding one record of every kind in the opcode table, every
// field a distinct value and every string a distinct Japanese text.
std::string EveryOpcode() {
  // Each record is built from the opcode table alone, so an opcode added there is covered without
  // a change here. The layout is the opcode and the fixed size, 16 bits each, then the fields at
  // their table offsets, then the strings one after the other.
  std::string code;
  for (int op = 0; op < OP_COUNT; ++op) {
    const OpInfo *info = Op_Info(op);
    // Opcode numbers may have gaps; a number without a table entry gets no record, and the dump
    // test skips the same numbers to stay in step.
    if (!info) continue;
    std::string record(static_cast<size_t>(info->size), '\0');
    // This pointer stays good because record keeps its size from here on; the strings are gathered
    // separately and joined to it only at the end.
    uint8_t *r = reinterpret_cast<uint8_t *>(&record[0]);
    Code_Write16(r, static_cast<uint16_t>(op));
    Code_Write16(r + 2, static_cast<uint16_t>(info->size));
    for (int i = 0; i < info->fieldCount; ++i) {
      const OpField &f = info->fields[i];
      // The values differ between records as long as none has more than eight fields: field 2 of
      // opcode 3 gets 1000 + 24 + 2 = 1026. Positions are 0 instead, the start of the first
      // record, since a jump target inside a record is refused. The dump test works out the same
      // formula again, so both must change together.
      uint32_t v = f.type == FT_POS ? 0 : 1000 + op * 8 + i;
      if (f.width == 2)
        Code_Write16(r + f.offset, static_cast<uint16_t>(v));
      else
        Code_Write32(r + f.offset, v);
    }
    std::string strings;
    for (int i = 0; i < info->stringCount; ++i) {
      std::string s = Sjis("名") + static_cast<char>('0' + i);
      // The stored length counts the closing NUL: 名 takes two bytes and the digit one, so the
      // length is 4. The size in the header covers only the fixed part and not these strings.
      Code_Write16(r + info->strings[i].lengthOffset, static_cast<uint16_t>(s.size() + 1));
      strings += s + '\0';
    }
    code += record + strings;
  }
  return code;
}

// The text and the JSON dump are read side by side, one line and one array element for each opcode
// in the table, and both are checked against the values that EveryOpcode wrote.
TEST_F(ToolTest, DumpShowsEveryOpcodeByNameInTextAndJson) {
  WriteBytes("all.bin", EveryOpcode());
  ToolResult text = Tool({"dump", "all.bin"});
  ASSERT_EQ(text.status, 0) << text.err;
  ToolResult json = Tool({"dump", "all.bin", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  nlohmann::json all = nlohmann::json::parse(json.out);  // throws when it is not JSON
  std::istringstream lines(text.out);
  std::string line;
  size_t index = 0;
  for (int op = 0; op < OP_COUNT; ++op) {
    const OpInfo *info = Op_Info(op);
    if (!info) continue;
    // Fatal on purpose: once a line is missing, each later opcode would be compared with the wrong
    // record.
    ASSERT_TRUE(std::getline(lines, line)) << "no line for opcode " << op;
    // Has to come before the indexing: all is not const, and nlohmann's operator[] on such an
    // array fills it up with nulls when the index is past the end, which would also change the
    // size compared at the end.
    ASSERT_LT(index, all.size());
    const nlohmann::json &j = all[index++];
    EXPECT_EQ(j["opcode"], op);
    EXPECT_EQ(j["name"], info->name);
    EXPECT_CONTAINS(line, std::string("  ") + info->name);
    for (int i = 0; i < info->fieldCount; ++i) {
      const OpField &f = info->fields[i];
      // The table gives a name as a pointer and a length, so the string is built from both and
      // does not rely on a NUL after the name.
      std::string name(f.name, static_cast<size_t>(f.nameLength));
      int64_t v = f.type == FT_POS ? 0 : 1000 + op * 8 + i;
      EXPECT_EQ(j["fields"][name], v) << info->name << " " << name;
      char shown[32];
      // Three forms of number appear in the text dump: positions as @ with six hex digits, cells,
      // names and colours as 0x with eight, and the others in decimal. The value 1026 is thus
      // 0x00000402 or 1026, depending on its field's type, while the JSON has plain numbers
      // throughout.
      if (f.type == FT_POS)
        snprintf(shown, sizeof shown, "@%06X", 0u);
      else if (f.type == FT_CELL || f.type == FT_FNAME || f.type == FT_RGB)
        snprintf(shown, sizeof shown, "0x%08X", static_cast<unsigned>(v));
      else
        snprintf(shown, sizeof shown, "%lld", static_cast<long long>(v));
      // The space in front makes the match begin at a whole name, so a field cannot be satisfied
      // by the tail of a longer one.
      EXPECT_CONTAINS(line, " " + name + "=" + shown);
    }
    for (int i = 0; i < info->stringCount; ++i) {
      std::string name(info->strings[i].name, static_cast<size_t>(info->strings[i].nameLength));
      // The expected text is UTF-8 although the record holds Shift_JIS, so this checks the
      // conversion in both outputs too.
      std::string text = std::string("名") + static_cast<char>('0' + i);
      EXPECT_EQ(j["strings"][name], text);
      EXPECT_CONTAINS(line, " " + name + "=\"" + text + "\"");
    }
  }
  // With the line check below, this makes sure that neither output has anything after the last
  // opcode.
  EXPECT_EQ(index, all.size());
  EXPECT_FALSE(std::getline(lines, line)) << line;
}

TEST_F(ToolTest, CompileListingNamesJumpTargets) {
  WriteFile("jumps.txt", "始め:\n一行\n\n&GOTO 始め\n&JUMP (はい,始め,いいえ,最後)\n最後:\n");
  ToolResult r = Tool({"compile", "jumps.txt", "--listing"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The label 始め stands before the first text, so its position is the start of the code, offset 0.
  EXPECT_CONTAINS(r.out, "GOTO           target=@000000<始め>");
  EXPECT_CONTAINS(r.out, "text=\"一行\"");
  size_t last = r.out.find("<最後>");
  ASSERT_NE(last, std::string::npos) << r.out;
  ToolResult j = Tool({"compile", "jumps.txt", "--json"});
  nlohmann::json all = nlohmann::json::parse(j.out);
  // The three are the &GOTO and the two choices of the &JUMP list; what is counted is records, so
  // each choice has to carry its label in a record of its own.
  int named = 0;
  for (const auto &rec : all)
    if (rec.contains("labels")) ++named;
  EXPECT_EQ(named, 3) << j.out;
}

// Good code is compiled in this process, then damaged one place at a time. The record list of that
// compile tells where the strings and jump targets lie, so no offset beyond the first record's
// header is written out by hand.
TEST_F(ToolTest, VerifyRejectsCorruptedCode) {
  WriteFile(
      "s.txt",
      "一行\n\n&GOTO 最後\n&IF a >= 1 THEN &GOTO 最後\n&JUMP (はい,最後)\n&CJUMP (はい,最後,a==1)\n最後:\n");
  // The conditions in the script name the flag a, which must be registered before an expression
  // can use it.
  Flag_Add("a");
  Label_Init();
  Compiled c = CompileFile("s.txt");
  ASSERT_NE(c.result, nullptr) << c.listing;
  std::string code(c.code.begin(), c.code.end());
  WriteBytes("good.bin", code);
  ToolResult ok = Tool({"verify", "good.bin"});
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_CONTAINS(ok.out, "good.bin: ok, " + std::to_string(c.records.size()) + " records");
  // Returns a changed copy and leaves code as it was, so each case has only its own damage.
  // Numbers are given low byte first: {16, 0} is the 16-bit value 16.
  auto with = [&](size_t at, std::initializer_list<uint8_t> bytes) {
    std::string b = code;
    for (uint8_t v : bytes) b[at++] = static_cast<char>(v);
    return b;
  };
  struct Case {
    std::string what;
    std::string bytes;
    const char *fault;
  };
  std::vector<Case> cases = {
      {"unknown opcode", with(0, {16, 0}), "unknown opcode"},
      {"wrong size", with(2, {5, 0}), "size"},
      {"truncated", code.substr(0, code.size() - 2), "offset"},
  };
  // Opcodes whose target has already been damaged, so that each kind of jump gives one pair of
  // cases however many records of it there are.
  std::set<int> jumps;
  for (const Rec &r : c.records) {
    const OpInfo *info = Op_Info(r.op);
    // The length includes the NUL, so a length of 1 is an empty string and is passed over. The
    // strings start right after the fixed part, which puts the NUL at offset + size + length - 1.
    if (r.op == OP_TEXT && r.stringLengths[0] > 1)
      cases.push_back({"string without NUL",
                       with(static_cast<size_t>(r.offset + r.size + r.stringLengths[0] - 1), {'x'}), "NUL"});
    for (int i = 0; i < info->fieldCount; ++i) {
      // The order of the two tests matters: insert runs only for position fields, so an opcode
      // enters the set only when its target really is damaged below.
      if (info->fields[i].type != FT_POS || !jumps.insert(r.op).second) continue;
      size_t at = static_cast<size_t>(r.offset + info->fields[i].offset);
      // Target 2 falls inside the first record, whose header alone takes four bytes; the bytes 0,
      // 0, 1, 0 on the next line make 65536, far beyond the end of this short code.
      cases.push_back({std::string(info->name) + " into a record", with(at, {2, 0, 0, 0}), "jump target"});
      cases.push_back({std::string(info->name) + " past the end", with(at, {0, 0, 1, 0}), "jump target"});
    }
  }
  // Guards the test itself: if the script stopped producing one of the four jump kinds, its cases
  // would drop out unnoticed without this.
  EXPECT_EQ(jumps, (std::set<int>{OP_IF, OP_GOTO, OP_JUMP, OP_CJUMP}));
  for (const Case &k : cases) {
    WriteBytes("bad.bin", k.bytes);
    ToolResult r = Tool({"verify", "bad.bin"});
    EXPECT_EQ(r.status, 1) << k.what;
    EXPECT_CONTAINS(r.err, k.fault);
    ToolResult d = Tool({"dump", "bad.bin"});
    EXPECT_EQ(d.status, 1) << k.what;
    // In Japanese the same fault at the same offset, in Japanese words.
    std::string english = r.err.substr(r.err.find("offset ") + 7);  // "N: reason\n"
    ToolResult ja = Tool({"--lang", "ja", "verify", "bad.bin"});
    // english holds "N: reason", so cutting two characters after the colon leaves the offset with
    // its colon and space. For an offset of 12 that is the four characters "12: ". The offset must
    // be the same in both languages, while the reason after it must not appear in English.
    EXPECT_CONTAINS(ja.err, "bad.bin: エラー: 位置 " + english.substr(0, english.find(':') + 2)) << k.what;
    EXPECT_LACKS(ja.err, english.substr(english.find(':') + 2)) << k.what;
  }
}

TEST_F(ToolTest, ScrambleRoundTripsAndCompilesLikeThePlainFile) {
  std::string plain = Sjis("一行目\n\n&GOTO 終\n終:\n");
  // Real NULs at the end of a text must survive, although the scrambled form itself ends in a NUL
  // and the key: only those last two bytes may be taken off.
  std::string nulTail = plain + std::string("\0\0", 2);
  for (const std::string &text : {plain, nulTail, std::string()}) {
    WriteBytes("p.txt", text);
    ToolResult s = Tool({"scramble", "p.txt", "p.scz", "--key", "129"});
    ASSERT_EQ(s.status, 0) << s.err;
    std::string scrambled = SlurpFile("p.scz");
    // The trailer adds exactly two bytes, a NUL and the key, here 129 or 0x81. That holds for the
    // empty text too, whose scrambled file is the trailer alone.
    ASSERT_EQ(scrambled.size(), text.size() + 2);
    EXPECT_EQ(scrambled.substr(text.size()), std::string("\0\x81", 2));
    ToolResult u = Tool({"unscramble", "p.scz", "back.txt"});
    ASSERT_EQ(u.status, 0) << u.err;
    EXPECT_EQ(SlurpFile("back.txt"), text);
  }
  WriteBytes("p.txt", plain);
  // Without --key here, to show that the tool's default gives a file the library can read by
  // itself, with no key passed to it.
  ASSERT_EQ(Tool({"scramble", "p.txt", "p.scz"}).status, 0);
  EXPECT_EQ(LibraryCode("p.scz"), LibraryCode("p.txt"));
  ASSERT_EQ(Tool({"compile", "p.scz", "-o", "scz.bin"}).status, 0);
  EXPECT_EQ(SlurpFile("scz.bin"), LibraryCode("p.txt"));
  // A UTF-8 script scrambled as it is still compiles to the same code.
  WriteUtf8("u.txt", "一行目\n\n&GOTO 終\n終:\n");
  ASSERT_EQ(Tool({"scramble", "u.txt", "u.scz", "--key", "7"}).status, 0);
  ToolResult r = Tool({"compile", "u.scz", "-o", "u.bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  // p.txt holds the same lines in Shift_JIS. The UTF-8 bytes were scrambled unconverted, so the
  // tool can settle the encoding only after unscrambling.
  EXPECT_EQ(SlurpFile("u.bin"), LibraryCode("p.txt"));
}

TEST_F(ToolTest, FlagFilesRoundTripThroughJson) {
  // The values cover a negative number, a name outside ASCII and 2147483647, the largest a signed
  // 32-bit flag can hold.
  WriteUtf8("flags.json", R"({"route": 3, "好感度": -7, "max": 2147483647})");
  ToolResult w = Tool({"flags", "write", "flags.dat", "--from", "flags.json"});
  ASSERT_EQ(w.status, 0) << w.err;
  ToolResult show = Tool({"flags", "show", "flags.dat", "--json"});
  ASSERT_EQ(show.status, 0) << show.err;
  // Both sides are parsed before they are compared, so the order of the names and the spacing do
  // not matter.
  EXPECT_EQ(nlohmann::json::parse(show.out), nlohmann::json::parse(SlurpFile("flags.json")));
  EXPECT_CONTAINS(Tool({"flags", "show", "flags.dat"}).out, "好感度 = -7\n");
  // The library itself reads the file back.
  FILE *f = fopen("flags.dat", "rb");
  ASSERT_NE(f, nullptr);
  // The result is the number of flags read, one for each of the three in the JSON.
  EXPECT_EQ(Flag_Load(f), 3);
  fclose(f);
  // The library knows flags by their Shift_JIS names, so the lookup converts first. The check is
  // fatal because the next line reads through the pointer.
  ASSERT_NE(Flag_GetVal(Sjis("好感度").c_str()), nullptr);
  EXPECT_EQ(*Flag_GetVal(Sjis("好感度").c_str()), -7);

  // Names that begin with g_ go into the global file; the first refused case below shows that an
  // ordinary file does not take them. The JSON comes from standard input here, through \"--from
  // -\".
  ToolResult g =
      Tool({"flags", "write", "global.dat", "--from", "-", "--global"}, R"({"g_seen": 1, "g_end": 2})");
  ASSERT_EQ(g.status, 0) << g.err;
  EXPECT_EQ(Tool({"flags", "show", "global.dat", "--global"}).out, "g_end = 2\ng_seen = 1\n");
  // Preloaded flags let expressions name them.
  WriteFile("if.txt", "&IF route >= 3 THEN &GOTO 終\n終:\n");
  // Fails only for want of the flag route; the next line compiles the same script with the flag
  // file and succeeds.
  EXPECT_EQ(Tool({"compile", "if.txt"}).status, 1);
  EXPECT_EQ(Tool({"compile", "if.txt", "--flags", "flags.dat"}).status, 0);

  // Each JSON text breaks one rule. 4294967296 is 2 to the power 32, so it must be refused and not
  // wrapped round to 0.
  struct Bad {
    const char *json;
    const char *fault;
  } bad[] = {{R"({"g_x": 1})", "global flag file"},
             {R"({"x": 1.5})", "not an integer"},
             {R"({"x": 4294967296})", "32 bits"},
             {R"([1])", "JSON object"}};
  for (const Bad &b : bad) {
    // These writes aim at the flags.dat made earlier, so that the comparison after the loop with
    // show.out, taken before it, can tell whether a refused write touched the file.
    ToolResult r = Tool({"flags", "write", "flags.dat", "--from", "-"}, b.json);
    EXPECT_EQ(r.status, 2) << b.json;
    EXPECT_CONTAINS(r.err, b.fault);
  }
  EXPECT_EQ(Tool({"flags", "show", "flags.dat", "--json"}).out, show.out) << "a refused write kept the file";
  std::string damaged = SlurpFile("flags.dat");
  WriteBytes("short.dat", damaged.substr(0, damaged.size() - 3));
  ToolResult r = Tool({"flags", "show", "short.dat"});
  // Status 1 here, where the file's content is what the command was asked about; compile gives 2
  // when a flag file it was handed is damaged.
  EXPECT_EQ(r.status, 1);
  EXPECT_CONTAINS(r.err, "damaged");
}

TEST_F(ToolTest, MarksShowListsTheLibrarysReadMarks) {
  WriteFile("scene.txt", "一\n\n二\n\n");
  CompileFile("scene.txt");
  // Mark 1 is set next, so there must be at least two, and mark 0 stays unset for comparison.
  ASSERT_GE(ReadManager_GetSize(), 2);
  ReadManager_SetRead(1, 1);
  int fd = open("label.dat", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ReadManager_Save(fd);
  // Closed before the tool runs, since the tool opens the file by name in another process.
  close(fd);
  // With no file named, the tool reads label.dat in the current folder; the last check names the
  // same file outright.
  ToolResult r = Tool({"marks", "show", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  nlohmann::json all = nlohmann::json::parse(r.out);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0]["name"], "scene.txt");
  ASSERT_EQ(all[0]["marks"].size(), static_cast<size_t>(ReadManager_GetSize()));
  EXPECT_EQ(all[0]["marks"][0], 0);
  EXPECT_EQ(all[0]["marks"][1], 1);
  EXPECT_CONTAINS(Tool({"marks", "show", "label.dat"}).out, "scene.txt: ");
}

// After a library error the tool says what to do: the notes that follow
// the error line. Each case is one script line; unwanted notes must not
// follow it.
TEST_F(ToolTest, LibraryErrorsAreFollowedByHints) {
  WriteFile("m.mac", "MACRO macro = x\r\n");
  // The column is where the offending part begins: FAST follows nine characters and a space, so
  // its notes are at 11. In the &CJUMP case the flag a1 starts at column 15, where the note on
  // flag names points, and its digit is at 16, where the note on conditions points.
  struct Case {
    const char *line;
    std::vector<std::string> notes;
  } cases[] = {
      {"&CGG bg", {"s.txt:1:1: note: did you mean \"&CG\"?\n"}},
      {"&TEXTMODE FAST",
       {"s.txt:1:11: note: usage: &TEXTMODE mode (1 argument)\n",
        "s.txt:1:11: note: mode is one of SLOW, NORMAL, SYNC (in any case)\n"}},
      {"&SCR x 1 2", {"s.txt:1:6: note: usage: &SCR direction number1 number2 (3 arguments)\n"}},
      {"&CG", {"s.txt:1:1: note: usage: &CG file [effect [duration]] (1 to 3 arguments)\n"}},
      {"&IF a==1 THEN &END",
       {"s.txt:1:5: note: &IF and &PARAMETER need a space between every flag, number and operator"}},
      {"&PARAMETER x = y + 1",
       {"s.txt:1:16: note: a flag must be registered (by &PARAMETER, or a flag file) before"}},
      {"&CJUMP (\"a\",x,a1==1)",
       {"s.txt:1:16: note: a jump-list condition is written without spaces",
        "s.txt:1:15: note: a jump-list condition's flag names are ASCII letters and underscores only"}},
      {"&JUMP (\"a\", x)", {"s.txt:1:7: note: a jump list is one word: it ends at the first space"}},
      {"@macor", {"s.txt:1:1: note: did you mean \"@macro\"?\n"}},
      {"&PARAMETER score = 1\n&IF scroe == 1 THEN &END", {"s.txt:2:5: note: did you mean \"score\"?\n"}},
      {"@zzzzzz", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    // The added lines define the label x, which the jump lists use, and jump to it, so the tool
    // has no undefined or unused label of its own to report.
    WriteFile("s.txt", std::string(c.line) + "\nx:\n&GOTO x\n");
    ToolResult r = Tool({"compile", "s.txt", "-m", "m.mac"});
    EXPECT_EQ(r.status, 1) << r.err;
    for (const std::string &n : c.notes) EXPECT_CONTAINS(r.err, n);
    // An empty list means the word is too far from any known name, and then no guess may be
    // offered.
    if (c.notes.empty()) {
      EXPECT_LACKS(r.err, "did you mean");
    }
  }
}

// Each rule of the tool's own checks, firing and not firing. A case's
// script is s.txt and its macro file m.mac; want and unwanted are parts of
// standard error.
TEST_F(ToolTest, EveryRuleFiresWhereItShouldAndNowhereElse) {
  // "#" and 258 bytes of name are one word; one byte more and the name's
  // last byte is read as text.
  const std::string fullSpeaker = "#" + std::string(258, 'n') + " はい\n";
  // Both speaker strings are named locals because the cases keep only their c_str() pointers,
  // which need the strings to outlive the table.
  const std::string cutSpeaker = "#" + std::string(259, 'n') + " はい\n";
  // A null macro and a macro file without definitions are different cases, with different
  // messages. The order of args counts: -Wall after -Wno-unused-label turns the rule on again. The
  // long player name is 20 characters or 40 bytes; of the 31 bytes kept, 15 whole characters fill
  // 30, and the last byte cannot hold half a character, so 15 are shown.
  struct Case {
    const char *script;
    const char *macro;  // null: no -m
    std::vector<std::string> args;
    int status;
    std::vector<std::string> want, unwanted;
  } cases[] = {
      {"&GOTO どこにも\n",
       nullptr,
       {},
       1,
       {"s.txt:1:7: error: jump to label \"どこにも\", which no line of the script defines; the jump would "
        "restart "
        "the scene [-Wundefined-label]\n"},
       {}},
      {"&GOTO 終りり\n終わり:\n", nullptr, {}, 1, {"s.txt:1:7: note: did you mean \"終わり\"?\n"}, {}},
      {"&GOTO 行き先\n行き先:\n", nullptr, {}, 0, {}, {"[-W"}},
      {"&GOTO どこにも\n",
       nullptr,
       {"-Wno-error=undefined-label"},
       0,
       {"s.txt:1:7: warning: jump to label"},
       {}},
      {"&GOTO どこにも\n", nullptr, {"-Wno-undefined-label"}, 0, {}, {"[-W"}},
      {"使わない:\n",
       nullptr,
       {},
       0,
       {"s.txt:1:1: warning: label \"使わない\" is defined but nothing jumps to it [-Wunused-label]\n"},
       {}},
      {"使わない:\n", nullptr, {"-Wno-unused-label"}, 0, {}, {"使わない"}},
      // A label named like a choice's text is still unused: the text is no jump.
      {"&JUMP (\"はい\",始め,\"いいえ\",始め)\nはい:\n始め:\n",
       nullptr,
       {},
       0,
       {"s.txt:2:1: warning: label \"はい\" is defined but nothing jumps to it [-Wunused-label]\n"},
       {"label \"始め\""}},
      {"&JUMP (\"a\",a,\"b\")\na:\n",
       nullptr,
       {},
       0,
       {"s.txt:1: warning: the choice \"b\" has no label; choosing it would restart the scene "
        "[-Wchoice-without-label]\n"},
       {"[-Wundefined-label]"}},
      {"&JUMP (\"a\",a,\"b\",b)\na:\nb:\n", nullptr, {}, 0, {}, {"[-W"}},
      {"&JUMP (\"a(b)\",x)\nx:\n",
       nullptr,
       {},
       0,
       {"s.txt:1: warning: the choice text \"a(b\" ends at a closing parenthesis, which also ends the jump "
        "list [-Wchoice-text-cut]\n"},
       {}},
      {"使わない:\n",
       nullptr,
       {"-Werror=unused-label"},
       1,
       {"s.txt:1:1: error: label \"使わない\" is defined "
        "but nothing jumps to it [-Werror=unused-label]\n"},
       {}},
      {"使わない:\n", nullptr, {"-Werror"}, 1, {"[-Werror=unused-label]"}, {}},
      {"使わない:\n", nullptr, {"-Wno-unused-label", "-Wall"}, 0, {"[-Wunused-label]"}, {}},
      {"@a\n",
       "MACRO a = 一\r\nMACRO A = 二\r\n",
       {},
       0,
       {"m.mac:2: warning: macro \"A\" is defined again; the definition on line 1 is the one used "
        "[-Wmacro-redefined]\n",
        "m.mac:1: note: the definition used\n"},
       {}},
      {"@a\n", "MACRO a = 一\r\nMACRO b = 二\r\n", {}, 0, {}, {"[-W"}},
      {"前 @a 後\n; @comment\n",
       nullptr,
       {},
       0,
       {"s.txt:1:3: warning: \"@a\" is left in the text unexpanded: no macro file was given "
        "[-Wunexpanded-macro]\n"},
       {"@comment"}},
      {"前 @a 後\n", "; no definitions\r\n", {}, 0, {"unexpanded: the macro file defines no macro"}, {}},
      {"前 @a 後\n", "MACRO a = 一\r\n", {}, 0, {}, {"[-W"}},
      {"前 @b 後\n", "MACRO a = 一\r\n", {}, 1, {"unexpanded: the macro file does not define it"}, {"defines no macro"}},
      {"$1さん\n",
       nullptr,
       {"--name1", "長い名前長い名前長い名前長い名前長い名前"},
       0,
       {"s.txt: warning: player name 1 \"長い名前長い名前長い名前長い名前長い名前\" is 40 bytes in "
        "Shift_JIS; the "
        "library keeps 31, so $1 shows \"長い名前長い名前長い名前長い名\" [-Wplayer-name-cut]\n"},
       {}},
      {"$2さん\n", nullptr, {"--name2", "短い"}, 0, {}, {"[-W"}},
      {cutSpeaker.c_str(),
       nullptr,
       {},
       0,
       {"s.txt:1: warning: the speaker name is 259 bytes; its record holds 258 [-Wspeaker-too-long]\n"},
       {}},
      {fullSpeaker.c_str(), nullptr, {}, 0, {}, {"[-W"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.script);
    WriteFile("s.txt", c.script);
    std::vector<std::string> args = {"compile", "s.txt", "-o", "s.bin"};
    if (c.macro) {
      WriteFile("m.mac", c.macro);
      args.insert(args.end(), {"-m", "m.mac"});
    }
    // The case's own options go last and in the order given, which the cases that combine several
    // -W options rely on.
    args.insert(args.end(), c.args.begin(), c.args.end());
    // All cases share the output name, so a file left by an earlier one would blur the check that
    // it exists exactly when the status is 0.
    fs::remove("s.bin");
    ToolResult r = Tool(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(Exists("s.bin"), c.status == 0) << "an error of the tool's own fails the compile";
    for (const std::string &w : c.want) EXPECT_CONTAINS(r.err, w);
    for (const std::string &u : c.unwanted) EXPECT_LACKS(r.err, u);
    // LibraryCode has no way to pass player names, so code compiled with --name1 or --name2 has
    // nothing here to be compared with.
    bool names = std::find(c.args.begin(), c.args.end(), "--name1") != c.args.end() ||
                 std::find(c.args.begin(), c.args.end(), "--name2") != c.args.end();
    if (c.status == 0 && !names) {
      // The checks may only report: even when they warn, the tool's code must equal what the
      // library compiles without them.
      EXPECT_EQ(SlurpFile("s.bin"), LibraryCode("s.txt", c.macro ? "m.mac" : "")) << "checks changed the code";
    }
  }
  EXPECT_EQ(Tool({"compile", "s.txt", "-Wno-such-rule"}).status, 2);
}

TEST_F(ToolTest, BuildCompilesAFolderInParallel) {
  fs::create_directories("game/part2");
  WriteFile("game/a.txt", "一\n\n");
  WriteFile("game/b.txt", "&NOPE\n");
  WriteFile("game/part2/c.txt", "二\n\n");
  WriteFile("game/part2/d.txt", "三\n\n");
  // Holds the same bad command as b.txt but is no script by its ending. If build picked it up, the
  // summary would count six files and two failures instead of five and one.
  WriteFile("game/notes.md", "&NOPE\n");
  WriteFile("plain.txt", "四\n\n");
  // The plain source stays outside game, so only its scrambled form is part of the build.
  ASSERT_EQ(Tool({"scramble", "plain.txt", "game/part2/e.scz"}).status, 0);
  // One bad script makes the whole build return 1, but must not keep the other four from being
  // compiled; their outputs repeat the subfolders of game under out.
  ToolResult r = Tool({"build", "game", "-o", "out", "-j", "4"});
  EXPECT_EQ(r.status, 1);
  EXPECT_CONTAINS(r.err, "game/b.txt:1:1: error: &NOPEは存在しないコマンドです");
  EXPECT_CONTAINS(r.err, "FAILED b.txt (script errors)");
  EXPECT_CONTAINS(r.err, "5 files, 1 failed, ");
  for (const char *name : {"a", "part2/c", "part2/d", "part2/e"})
    EXPECT_TRUE(Exists(std::string("out/") + name + ".bin")) << name;
  EXPECT_FALSE(Exists("out/b.bin"));
  EXPECT_EQ(SlurpFile("out/part2/e.bin"), LibraryCode("plain.txt"));

  // On a terminal the plain lines give way to a progress bar (a pseudo
  // terminal made by script(1); the Windows console is not tested here).
#ifndef _WIN32
  if (Exists("/usr/bin/script")) {
    // script gives the tool a pseudo terminal as its output, which a plain pipe would not be, and
    // passes on what is shown there; its own record of the session goes to /dev/null.
    std::string command =
        std::string("/usr/bin/script -qc '") + SCENAC_TOOL_PATH + " build game -j 2' /dev/null";
    FILE *p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string screen;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, p)) > 0) screen.append(chunk, n);
    pclose(p);
    // A carriage return and the code that erases to the end of the line: the bar is redrawn in
    // place. It counts finished files, so it reaches 5/5 even though b.txt fails.
    EXPECT_CONTAINS(screen, "\r\033[K");
    EXPECT_CONTAINS(screen, "[##############################] 5/5");
    EXPECT_LACKS(screen, "ok a.txt");
  }
#endif

  // With the one bad script gone the same folder must build with status 0, which shows that the
  // failure before was due to b.txt alone.
  fs::remove("game/b.txt");
  r = Tool({"build", "game", "-j", "2"});
  EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
