#include "app/runAllInstances.h"

#include <exception>
#include <iostream>

#include "app/instanceFile.h"
#include "app/runInstance.h"

int runAllInstances(std::istream& input, const CommandLine& commandLine) {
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
            runInstance(commandLine);
        } catch (const std::exception& e) {
            std::cout << "Exception: " << e.what() << '\n';
        }
        if (!std::cout.flush()) return exitAfterRun;
    }
}
