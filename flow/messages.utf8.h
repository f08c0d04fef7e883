// Messages of labels, the two expression compilers and the flow commands,
// written in UTF-8; the build turns them into code page 932.
#pragma once

// Labels
#define MSG_LABEL_ERROR "Label Error"
#define MSG_LABEL_DUPLICATE "指定したラベルはすでに登録されています"
// The log texts carry their own line feed; MSG_LABEL_NOT_RECORDED below does not, and its %s must
// be given a string argument.
#define MSG_LOG_LABEL_INIT "Label_Init:メモリが確保できませんでした\n"
#define MSG_LOG_LABELITEM_CREATE "LabelItem_Create:メモリが確保できませんでした\n"
#define MSG_LOG_NOLABEL_CREATE "NoLabel_ItemCreate:メモリが確保できませんでした\n"
#define MSG_LOG_LABEL_ADD_PENDING "LabelItem_AddPending:メモリが確保できませんでした\n"
#define MSG_LOG_LABEL_APPEND "Label_Append:メモリが確保できませんでした\n"
#define MSG_LABEL_NOT_RECORDED "%sラベルを登録するメモリが確保できませんでした"

// Expressions and conditions
#define MSG_EXPR_BAD_OPERATOR "存在しない演算子などを使用しています\n"
// Same wording as MSG_EXPR_BAD_OPERATOR but without the closing line feed, so swapping the two
// changes the output.
#define MSG_COND_BAD_OPERATOR "存在しない演算子などを使用しています"
#define MSG_FLAG_NOT_REGISTERED "%sフラグが登録されていません"
// Rpn_PushOperator prints this when 50 operators are already stacked, and drops the new one.
#define MSG_STACK_OVER "スタックオーバーです"
#define MSG_STACK_EMPTY "スタックがないです"
// %d receives RPN_CAPACITY - 1, which is 49 for a capacity of 50, because the last slot is kept
// for the end item.
#define MSG_EXPR_TOO_MANY_ITEMS "式の項目が多すぎます(%d個まで)"

// Flow commands
#define MSG_JUMP_COMMAND_ERROR "&JUMP Command Error"
#define MSG_CJUMP_COMMAND_ERROR "&CJUMP Command Error"
#define MSG_LIST_NO_OPEN "'('が見つかりませんでした"
#define MSG_LIST_NOT_CLOSED "')'で閉じてください"
#define MSG_ARG_TOO_LONG "文字列が長すぎます"
#define MSG_GOTO_NO_LABEL "&GOTOラベルが指定されていません"
#define MSG_GOTOTEXT_NO_FILE "&GOTOTEXT ファイル名が指定されていません"
#define MSG_WAIT_NOT_NUMBER "&WAITコマンドのオプションが数値ではありません"
#define MSG_IF_NO_THEN "&IFコマンドエラー THENが見つかりませんでした"
#define MSG_PARAMETER_NO_TARGET "代入されるフラグが指定されていません"
#define MSG_PARAMETER_NO_ASSIGN "どのフラグにデータを入れればいいのかが分かりません"
#define MSG_PARAMETER_UNKNOWN_FLAG "%s : 指定したフラグのデータが初期化されていません"
