/*
 * Hands control to runCaldimorex, whose result becomes the process exit code.
 */
#include "CaldimorexApplication.h"

int main(int argc, char** argv)
{
    return runCaldimorex(argc, argv);
}
