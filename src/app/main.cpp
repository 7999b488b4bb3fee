#include "app/programIo.h"
#include "app/runAllInstances.h"
#include "app/runInstance.h"

int main(int argc, char** argv) {
    return confirmOutput(solveInstanceFile(argc, argv, answerHelpRequest, runInstance), programName,
                         exitOutputLost);
}
