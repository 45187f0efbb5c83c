// The program from its command line to its exit code: options, the results file, the screen,
// the window and the event loop.
#pragma once

// Exit codes: 0 success, 1 failure (no display; rows left unwritten), 2 bad usage or a results
// file that cannot be used.
int runProgram(int argc, char *argv[]);
