/*
 * Hands the command line to tools::pack::Main, whose result becomes the exit status.
 */
#include "tools/pack_tool.h"

int main(int argc, char** argv) { return tools::pack::Main(argc, argv); }
