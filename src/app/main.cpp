#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

#include "app/instanceFile.h"
#include "app/runAllInstances.h"

int main(int argc, char** argv) {
    std::ifstream input(InstanceFile::fileName);
    if (!input) {
        const int reason = errno;
        std::cout << "Cannot open " << InstanceFile::fileName << ": " << std::strerror(reason)
                  << ". The program reads its instances from " << InstanceFile::fileName
                  << " in the working directory." << std::endl;
        return exitBadInstanceFile;
    }
    return runAllInstances(input, argc, argv);
}
