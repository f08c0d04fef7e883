// Labels: named code positions, with jumps patched when the label comes.
#pragma once

void Label_Define();
