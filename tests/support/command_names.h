// The 43 command names in the command table's fixed order, written once
// for the tests that walk them all.
#pragma once

inline const char *const kCommandNames[] = {
    "&FI",        "&FO",        "&CG",       "&CG_BG",        "&CHAR",       "&CHARCLEAR", "&TEXTMODE",
    "&TEXTSPEED", "&ENDING",    "&SOUND",    "&SOUNDSTOP",    "&SOUND_CTRL", "&VOICE",     "&SE",
    "&IF",        "&PARAMETER", "&WAIT",     "&JUMP",         "&JUMPTEXT",   "&CJUMP",     "&CJUMPTEXT",
    "&GOTO",      "&GOTOTEXT",  "&FONTSIZE", "&FONTPOSITION", "&CHARMODE",   "&END",       "&SJ",
    "&CG_H",      "&FLASH",     "&MWC",      "&OB",           "&MW",         "&SCR",       "&COLOR",
    "&CG_ORG",    "&BGCOLOR",   "&SHAK",     "&CLOCK",        "&TABLE",      "&PLAN",      "&STATE",
    "&ITEMLIST",
};
