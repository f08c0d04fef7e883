// Scripts that between them reach every command, text form, macro, label
// and flag path: the allocation-failure and boundary tests run them.
#pragma once

// Every command with typical arguments, labels defined before and after
// their use, flags assigned and tested, macros, player names, the "$"
// shortcut, speaker and narration lines, and empty lines for read marks.
inline const char *kEveryCommandScript = R"(; 全コマンド
&CG bg01 1 300
&CG_BG bg02 2 100
&CG_H bg03 TD 750
&CG_ORG bg04 R word 40
&CHAR a b c
&CHARCLEAR left
&FI 300
&FO Black 200
&FLASH quick
&SHAK Y
&BGCOLOR ff8000
&SCR R 1 2
&TEXTMODE NORMAL
&TEXTSPEED 3
&FONTSIZE 1
&FONTPOSITION CENTER
&CHARMODE manual
&MWC 名前
&OB box 10 -20 hide
&MW OFF
&COLOR ff0000 赤い 文字
&SOUND 3
&SOUNDSTOP FO 300
&SOUND_CTRL LOOP ON
&VOICE v001 (STOP)
&SE door
&SJ DAY 3
&CLOCK ON
&TABLE list01
&PLAN
&STATE on
&ITEMLIST ON
start:
&PARAMETER x = x + 1
&PARAMETER g_seen = 1
&PARAMETER total = x * 2 + g_seen % 3 - 4 / 2
&IF x >= 3 THEN &GOTO later
&IF x == 1 && g_seen != 0 || total < 2 THEN &WAIT 30
&IF x THEN &IF total THEN &WAIT 1
&WAIT 10
&JUMP (行く,later,戻る,start)
&JUMPTEXT (a,file.txt,b,f2.txt)
&CJUMP (Go,later,x==1,No,start,total>2&&g_seen!=0)
&CJUMPTEXT (Go,file.txt,x==1,No,f2.txt,)
&GOTOTEXT story.txt start
@挨拶 そして
#$2 「こんにちは」
地の文です$eつづき
#太郎 (v001)こんにちは 元気
「台詞」

later:
$a b c
&ENDING
&END
)";

// The macro file for it.
inline const char *kEveryCommandMacros =
    "MACRO 挨拶 = こんにちは、$1さん。\r\nmacro 背景 = &CG bg01 1 300\r\n";

// Lines with errors of every kind: unknown commands and statements, a
// missing macro, refused arguments, a label defined twice, a jump to a
// label never defined, a flag that does not exist.
inline const char *kErrorScript = R"(&NOPE
@nomacro
&CG
&WAIT x
dup:
dup:
&GOTO nowhere
&PARAMETER y = z + 1
&IF a &GOTO dup
&JUMP abc
&JUMP (a,b c)
&CJUMP (Go,lab,a
@背景
)";
