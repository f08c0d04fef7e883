// The tool's entry on POSIX, where the command line is bytes, taken as UTF-8.
#include "tool.h"

int main(int argc, char **argv) { return tool::ToolMain(argc, argv); }
