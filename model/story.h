// The story as writers, voice producers and translators read it, derived
// from one compile (its index and its code): each text line in its scene
// with its speaker, voice and text, and each choice text. Player names are
// compiled as placeholder bytes (STORY_NAME1/2) so they can be shown as
// placeholders rather than as whatever names happened to be set.
#pragma once
#include <string>
#include <vector>

#include "model.h"

namespace model {

// CP932 player names to compile with for the story tools: single control
// bytes, which no script can contain (the input checks refuse them), so
// every one found in the text stands for a player name.
const char *const STORY_NAME1 = "\x01";
const char *const STORY_NAME2 = "\x02";
// Replaces the placeholder bytes by the given forms.
std::string ShowPlayerNames(const std::string &text, const std::string &first, const std::string &second);

// A byte range [begin, end) of a line's original text; begin -1: not found
// there (the text came out of a macro, say).
struct Span {
  int begin = -1, end = -1;
  bool found() const { return begin >= 0; }
};

struct StoryLine {
  const TextLine *line = nullptr;
  std::string scene;  // the label the line is under (UTF-8); "" before the first label
  int position = 0;   // 1-based among the text lines of its scene
  bool hasSpeaker = false;
  bool playerSpeaker = false;  // "#1"/"#2": the speaker is a player name
  std::string speaker;         // UTF-8 as the code names it (placeholders for player names)
  std::string speakerRaw;      // CP932, as the speaker record holds it
  bool brackets = false;       // the speaker's text is shown in corner brackets
  bool voiced = false;         // a voice part, or a &VOICE right before the line
  std::string voice;           // UTF-8; "" for a voiced line without a file
  int voiceLine = -1;          // the line naming the voice
  // The text pieces as the code holds them (CP932), the corner brackets the
  // compiler added taken off, empty ones left out.
  std::vector<std::string> piecesRaw;
  std::string text;  // the pieces in UTF-8 joined by one space; "\n" for a break mark
};

struct StoryChoice {
  int line = 0;
  std::string scene;
  int position = 0;     // 1-based among the choices of its scene
  std::string text;     // UTF-8
  std::string raw;      // CP932, as the code holds it
  int32_t record = 0;   // the entry record's offset
  bool toScript = false;
};

struct Story {
  std::vector<StoryLine> lines;
  std::vector<StoryChoice> choices;  // in code order
};

// The story of a compile made with the STORY_NAME placeholders. The result
// points into r.index, which must outlive it.
Story ReadStory(const CompileResult &r);

// Where the line's parts stand in its original CP932 text (the line
// without its line end): the speaker's name after "#" or "#0", and the text
// from its first piece to its last (with what lies between, such as inline
// colours). Break marks ($e, $E) and player-name references ($1, $2) in the
// source match their compiled form.
Span SpeakerSpan(const std::string &line, const StoryLine &l);
Span TextSpan(const std::string &line, const StoryLine &l);
// The choice texts of one line, in code order.
std::vector<Span> ChoiceSpans(const std::string &line, const std::vector<const StoryChoice *> &choices);

}  // namespace model
