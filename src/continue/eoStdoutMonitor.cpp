/*
 * Prints the appended parameters to standard output on each call, either one per line or all on
 * one line under a header of names.
 */
#include "continue/eoStdoutMonitor.h"

#include <iostream>
#include <stdexcept>
#include <utility>

eoStdoutMonitor::eoStdoutMonitor(bool oneLinePerParam, std::string itemSeparator)
    : longForm(oneLinePerParam), separator(std::move(itemSeparator)) {}

eoMonitor& eoStdoutMonitor::operator()() {
    // Tested before writing, so a failed write is reported by the next call, not by the one that
    // lost the output.
    if (std::cout.fail()) throw std::runtime_error("eoStdoutMonitor: Could not write to cout");
    // The header waits for the first call so that it can name parameters appended after
    // construction; one appended later gets no name in it.
    if (headerPending) {
        writeHeader();
        headerPending = false;
    }
    writeValues();
    return *this;
}

void eoStdoutMonitor::writeHeader() const {
    if (longForm) {
        std::cout << "First Generation" << std::endl;
        return;
    }
    for (const eoParam& param : shownParams) std::cout << param.name() << separator;
    std::cout << std::endl;
}

void eoStdoutMonitor::writeValues() const {
    if (longForm)
        writeLongValues();
    else
        writeLineValues();
}

void eoStdoutMonitor::writeLongValues() const {
    for (const eoParam& param : shownParams) {
        std::cout << param.name() << ": ";
        param.writeText(std::cout);
        std::cout << '\n';
    }
    std::cout << "\n****** End of Generation ******\n" << std::endl;
}

void eoStdoutMonitor::writeLineValues() const {
    for (const eoParam& param : shownParams) {
        param.writeText(std::cout);
        std::cout << separator;
    }
    std::cout << std::endl;
}
