// What the benchmark programs share: files written whole, a temporary
// directory of their own, and the engine's start-up with silent writers.
#pragma once
#include <string>

// Writes bytes to path or ends the program with a message.
void Bench_WriteFile(const std::string &path, const std::string &bytes);
// Makes and enters a fresh temporary directory; returns its path.
std::string Bench_EnterTemporaryDirectory(const char *prefix);
// Installs silent message, debug and log writers and opens the flag,
// label and read-mark tables; Bench_StopEngine closes them.
void Bench_StartEngine();
void Bench_StopEngine();
