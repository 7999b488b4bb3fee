/*
 * Answers a help request first, then solves an MKP file if one is named, and otherwise solves
 * instances with runLabInstance; main passes the resulting status through confirmOutput before
 * returning it.
 */
#include "app/commandLine.h"
#include "app/programIo.h"
#include "app/runAllInstances.h"
#include "lab/mkpRun.h"
#include "lab/runLabInstance.h"

namespace {

int solve(int argc, char** argv) {
    const CommandLine commandLine(argc, argv);
    if (answerLabHelpRequest(commandLine)) return exitAfterRun;
    if (const auto file = mkpFileNamed(commandLine)) return solveMkpFile(commandLine, *file);
    return solveInstances(commandLine, runLabInstance);
}

}  // namespace

int main(int argc, char** argv) {
    return confirmOutput(solve(argc, argv), labProgramName, exitOutputLost);
}
