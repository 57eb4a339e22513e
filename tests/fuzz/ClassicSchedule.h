// For a harness whose every input runs through a large share of the product (a chart frame, a window):
// libFuzzer's entropic schedule weighs each coverage feature of each input, and with some fifteen thousand
// of them per input that weighing costs more than the input itself. Such a harness runs the classic
// schedule, so a short run still gets well past its seeds; a command line that names -entropic wins.
#pragma once

#include <vector>

inline int useClassicSchedule(int* argc, char*** argv)
{
    static char classic[] = "-entropic=0";
    static std::vector<char*> args;
    args.assign(*argv, *argv + *argc);
    // Right after the program name: the flags given later, by the user, override it.
    args.insert(args.begin() + 1, classic);
    args.push_back(nullptr);
    *argc = int(args.size()) - 1;
    *argv = args.data();
    return 0;
}
