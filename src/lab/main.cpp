/*
 * Hands the lab's help and run functions to solveInstanceFile and returns what confirmOutput makes
 * of the result.
 */
#include "app/programIo.h"
#include "app/runAllInstances.h"
#include "lab/runLabInstance.h"

int main(int argc, char** argv) {
    return confirmOutput(solveInstanceFile(argc, argv, answerLabHelpRequest, runLabInstance),
                         labProgramName, exitOutputLost);
}
