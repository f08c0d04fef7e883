// poll() for the Windows build of the tool comes from posix_win.h.
#pragma once
