#include <cstring>
#include <fstream>
#include <iostream>

#include "app/commandLine.h"
#include "app/instanceFile.h"
#include "app/programIo.h"
#include "app/runAllInstances.h"
#include "app/runInstance.h"

namespace {

// Nothing can be solved without the instance file; the message says where it is looked for.
int openFailure(int reason) {
    std::cout << "Cannot open " << InstanceFile::fileName << ": " << std::strerror(reason)
              << ". The program reads its instances from " << InstanceFile::fileName
              << " in the working directory." << std::endl;
    return exitBadInstanceFile;
}

// Help and option problems need no instance file. The parameter file is read here, once.
int solveInstanceFile(int argc, char** argv) {
    const CommandLine commandLine(argc, argv);
    if (answerHelpRequest(commandLine)) return exitAfterRun;
    std::ifstream input;
    if (const int reason = openInstanceFile(InstanceFile::fileName, input))
        return openFailure(reason);
    return runAllInstances(input, commandLine);
}

}  // namespace

int main(int argc, char** argv) {
    return confirmOutput(solveInstanceFile(argc, argv), programName, exitOutputLost);
}
