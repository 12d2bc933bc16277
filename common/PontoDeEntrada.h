// The programs' entry. The system's entry point (main, or wmain on Windows, whose arguments are
// wide characters) prepares the console and hands the arguments over as UTF-8 to the program's
// own Principal, which each program defines.
#pragma once

int Principal(int argc, char** argv);
