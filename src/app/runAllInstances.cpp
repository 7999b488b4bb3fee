#include "app/runAllInstances.h"

#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>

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

int runAllInstances(std::istream& input, int argc, char** argv, InstanceRun run) {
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
        try {
            run(argc, argv);
        } catch (const std::exception& e) {
            std::cout << "Exception: " << e.what() << '\n';
        }
        if (!std::cout) return exitAfterRun;
    }
}

int solveInstanceFile(int argc, char** argv, bool (*answerHelp)(int, char**), InstanceRun run) {
    if (answerHelp(argc, argv)) return exitAfterRun;
    std::ifstream input;
    if (const int reason = openInstanceFile(InstanceFile::fileName, input))
        return openFailure(reason);
    return runAllInstances(input, argc, argv, run);
}
