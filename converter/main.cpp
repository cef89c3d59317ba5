/*
 * Entry point that hands the arguments to RunConverter and returns its status.
 */
#include "converter_run.h"

int main(int argc, char** argv) { return RunConverter(argc, argv); }
