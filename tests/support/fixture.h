// The shared test fixture: writes a script (and macro file) into a fresh
// temporary folder, compiles it through the exports, and hands back the
// records decoded through the opcode table, the messages, debug output and
// log lines. Expected texts are written in UTF-8 and converted here.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/opcodes.h"
#include "scenac.h"
#include "support/descriptor.h"
#include "support/recording_listener.h"

// A fresh folder of its own under the temporary folder, so that test
// programs run side by side never share one; "" when none can be made.
std::string MakeTempDir();

// UTF-8 -> CP932 and back, through iconv(3).
std::string Sjis(const std::string &utf8);
std::string Utf8(const std::string &sjis);

struct Rec {
  int offset;
  int op;
  int size;
  std::vector<int64_t> fields;       // in table order
  std::vector<std::string> strings;  // CP932 bytes; "" for a refused string
  std::vector<int> stringLengths;    // the stored length fields
  // The value of a named field (fails the test when the kind has none).
  int64_t F(const char *name) const;
};

struct Compiled {
  const uint8_t *result = nullptr;  // what Compile_Create returned
  std::vector<uint8_t> code;
  std::vector<Rec> records;
  std::vector<std::string> messages;  // UTF-8, errors and notices in order
  std::vector<std::string> errors;    // UTF-8, the counted ones ("N　text")
  std::string listing;                // UTF-8
  bool verified = false;
  std::string verifyError;
  std::vector<int> Ops() const;
  // The records after the prologue or from a given offset on.
  std::vector<int> OpsFrom(size_t index) const;
};

// Decodes code[0..size) through the opcode table.
Compiled Decode(const uint8_t *code, int32_t size);

class ScenacTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes text (UTF-8, converted to CP932) to a file in the test folder.
  std::string WriteFile(const std::string &name, const std::string &utf8);
  std::string WriteBytes(const std::string &name, const std::string &bytes);
  // Compiles script text (UTF-8) with an optional macro file text (UTF-8).
  Compiled Compile(const std::string &script, const std::string *macro = nullptr, bool prologue = false);
  // Compiles an existing file by name, with a macro file name.
  Compiled CompileFile(const std::string &name, const std::string &macroName = "", bool prologue = false);

  std::string dir_;
  std::string oldDir_;
  std::vector<std::string> messages_;  // raw CP932 messages of the last compile
  std::vector<std::string> debug_;     // raw CP932 debug output
  std::vector<std::string> log_;       // raw CP932 log lines ("level:text")
  // What the last compile reported to its listener; every compile of the
  // fixture has it attached and checks that each message's record carries
  // exactly the bytes the callback was given.
  RecordingListener report_;
};

// A file of the current folder created empty as an operating-system handle
// open for writing (a descriptor on POSIX, a HANDLE on Windows), for the
// exports that write to one; HANDLE_INVALID when it cannot be made. Reading
// and closing go through Handle_OpenRead and Handle_Close.
ScenacHandle OpenWriteHandle(const std::string &name);

// Every flag of the table with its value, through Flag_Enum; calls counts
// the callbacks, which all answer 0 (a zero result must not stop the walk).
std::map<std::string, int32_t> AllFlags(int *calls = nullptr);

// Prints a listing when two op sequences differ.
::testing::AssertionResult OpsAre(const Compiled &c, const std::vector<int> &expected);
