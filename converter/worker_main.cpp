/*
 * Starts the worker program with the command line as given.
 */
#include "worker.h"

int main(int argc, char** argv) { return RunWorker(argc, argv); }
