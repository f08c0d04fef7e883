// Scenario corpora for the benchmarks: realistic scripts of a chosen size
// and the scaling series, all deterministic from a seed. Texts come out in
// code page 932, as the compiler reads them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct Corpus {
  std::string script;  // CP932 bytes
  std::string macros;  // the macro file, empty when the corpus uses none
};

// A mixed scenario of about `bytes` bytes of script: narration and speaker
// lines, page breaks, every presentation command, labels with forward and
// backward jumps, &IF/&PARAMETER expressions, jump lists with conditions,
// macros and player names.
Corpus Corpus_Mixed(size_t bytes, uint32_t seed);

// The scaling series: each grows its script with n.
Corpus Corpus_Labels(int n, uint32_t seed);      // n labels, each jumped to forwards and backwards
Corpus Corpus_Macros(int n, uint32_t seed);      // n macros defined, each used
Corpus Corpus_Flags(int n, uint32_t seed);       // n flags assigned, then tested in &IF and &CJUMP
Corpus Corpus_PlainLines(int n, uint32_t seed);  // n narration lines with page breaks
