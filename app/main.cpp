// The process's entry. The workers are never stopped or joined, so the
// process ends here without running static destructors under their feet.
#include "app/program.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    const int rc = ProgramMain(argc, argv);
    std::fflush(nullptr);
    std::_Exit(rc);
}
