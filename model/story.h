// The story as writers, voice producers and translators read it, derived
// from one compile: each text line in its scene with its speaker, voice and
// text, and each choice text. Player names are compiled as placeholder
// bytes (StoryPlayerNames) so they can be shown as placeholders rather
// than as whatever names happened to be set.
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
// Replaces the placeholder bytes in UTF-8 text by the given forms.
std::string ShowPlayerNames(const std::string &utf8, const std::string &first, const std::string &second);

struct StoryLine {
  const TextLine *line = nullptr;
  std::string scene;  // the label the line is under (UTF-8); "" before the first label
  int position = 0;   // 1-based among the text lines of its scene
  bool hasSpeaker = false;
  bool playerSpeaker = false;  // "#1"/"#2": the speaker is a player name
  std::string speaker;         // UTF-8 as the code names it (placeholders for player names)
  bool brackets = false;       // the speaker's text is shown in corner brackets
  bool voiced = false;         // a voice part, or a &VOICE right before the line
  std::string voice;           // UTF-8; "" for a voiced line without a file
  int voiceLine = -1;          // the line naming the voice
  // The text pieces as the code holds them, the corner brackets the
  // compiler added taken off, joined by one space; "\n" for a break mark.
  std::string text;
};

struct StoryChoice {
  const LabelRef *ref = nullptr;
  std::string scene;
  int position = 0;  // 1-based among the choices of its scene
};

struct Story {
  std::vector<StoryLine> lines;
  std::vector<StoryChoice> choices;
};

// The story of a compile made with the STORY_NAME placeholders. The result
// points into r.index, which must outlive it.
Story ReadStory(const CompileResult &r);

}  // namespace model
