// The picture commands: &CG, &CG_BG, &CG_H and &CG_ORG.
#pragma once

void Cmd_CG();
void Cmd_CG_BG();
void Cmd_CG_H();
void Cmd_CG_ORG();
