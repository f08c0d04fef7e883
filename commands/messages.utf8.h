// Messages of the presentation commands, written in UTF-8; the build turns
// them into the code page 932 bytes the library gives out.
#pragma once

// pictures, characters, effects
#define MSG_CG_TOO_FEW "&CG コマンドのパラメーターが足りません"
#define MSG_CG_BG_TOO_FEW "&CG_BGコマンドのパラメーターが足りません"
#define MSG_CG_ORG_TOO_FEW "&cg_org : パラメータの数が少なすぎます"
#define MSG_CG_ORG_NO_OPTION "&CG_Org : 存在しないオプションです"
#define MSG_CG_H_NO_OPTION "存在しないオプションです"
#define MSG_CHAR_TOO_FEW "&CHARコマンドのパラメーターが足りません"
#define MSG_SHAK_TOO_FEW "&Shak : パラメータが少なすぎます"
#define MSG_SHAK_BAD_PARAMETER "&Shak : 存在しないパラメーターです"
#define MSG_BGCOLOR_TOO_FEW "&BgColor : パラメータが少なすぎます"
#define MSG_SCR_COUNT "&Scr : パラメータの数が違います"
#define MSG_SCR_BAD_PARAMETER "&scr : 存在しないパラメーターです"
