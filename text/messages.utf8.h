// Texts of the text compiler (UTF-8 here; the build turns them into code
// page 932).
#pragma once
#define MSG_SPEAKER_LINE_ERROR "# 台詞エラー"
#define MSG_NO_SPEAKER_NAME "名前が指定されていません"
#define MSG_NO_CLOSING_PAREN ")がありません"
#define MSG_SPEAKER_NAME_DEBUG "名前 : %s\n"
// The corner brackets around speaker text.
#define TEXT_OPEN_BRACKET "「"
#define TEXT_CLOSE_BRACKET "」"
