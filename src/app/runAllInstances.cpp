/*
 * Drives the program from its command words to an exit status. solveInstanceFile parses the words
 * and may stop after the help, solveInstances opens the instance file, and runAllInstances loads
 * one instance after another and calls `run` on each. `run` is handed only the command line, so
 * readNext must have loaded an instance before it is called.
 */
#include "app/runAllInstances.h"

#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>

#include "app/commandLine.h"
#include "app/instanceFile.h"
#include "app/programIo.h"

namespace {

// Nothing can be solved without the instance file; the message says where it is looked for.
int openFailure(int reason) {
    std::cout << "Cannot open " << InstanceFile::fileName << ": " << std::strerror(reason)
              << ". The program reads its instances from " << InstanceFile::fileName
              << " in the working directory." << std::endl;
    return exitBadInstanceFile;
}

}  // namespace

int runAllInstances(std::istream& input, const CommandLine& commandLine, InstanceRun run) {
    InstanceFile file(input);
    for (;;) {
        switch (file.readNext()) {
            case InstanceFile::Status::end:
                return exitAfterRun;
            case InstanceFile::Status::malformed:
                std::cout << file.problem() << std::endl;
                return exitBadInstanceFile;
            case InstanceFile::Status::instance:
                break;
        }
        // A std::exception ends only the run that threw it: its text is printed and the loop goes
        // on to the next instance.
        try {
            run(commandLine);
        } catch (const std::exception& e) {
            std::cout << "Exception: " << e.what() << '\n';
        }
        // The failed state stays on std::cout, so a later confirmOutput still turns this status
        // into the lost one.
        if (!std::cout.flush()) return exitAfterRun;
    }
}

int solveInstanceFile(int argc, char** argv, bool (*answerHelp)(const CommandLine&),
                      InstanceRun run) {
    const CommandLine commandLine(argc, argv);
    if (answerHelp(commandLine)) return exitAfterRun;
    return solveInstances(commandLine, run);
}

int solveInstances(const CommandLine& commandLine, InstanceRun run) {
    std::ifstream input;
    if (const int reason = openInstanceFile(InstanceFile::fileName, input))
        return openFailure(reason);
    return runAllInstances(input, commandLine, run);
}
