// Messages of the compiler core, written in UTF-8; the build turns them into
// the code page 932 bytes the library gives out.
#pragma once
#define MSG_FILE_NOT_FOUND "%sファイルが見つかりませんでした"
#define MSG_NO_MACRO_FILE "%sマクロファイルが見つからなかったので変換せずにコンパイルします"
#define MSG_ERROR_COUNT "エラー数　%d"
#define MSG_COMPILE_OK "コンパイルはきちんと通りました"
#define MSG_LINE_PREFIX "%d　"
#define MSG_STRING_TOO_LONG "指定した文字列が長すぎます %s"
#define MSG_CODE_OVERFLOW "メモリがオーバーフローしました"
#define MSG_NOT_A_STATEMENT "存在しない文がでてきました %s"
#define MSG_UNKNOWN_COMMAND "%sは存在しないコマンドです"
#define MSG_NO_MEMORY_LEX "メモリの確保が出来ませんでした"
#define MSG_LOG_LEX_ADD "Lex_Add:メモリが確保できませんでした\n"
#define MSG_NOT_SUPPORTED_YET "%sはまだ対応していない文です"
