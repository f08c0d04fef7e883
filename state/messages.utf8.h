// Texts of the game-state stores (UTF-8 here; the build turns them into
// code page 932).
#pragma once
#define MSG_READ_NOT_REGISTERED "ReadManager : 登録されていません\n"
