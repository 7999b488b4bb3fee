#pragma once

#include <string>

#include "continue/eoMonitor.h"

// Writes the shown parameters to standard output: one line per generation, or, in the long form,
// one line per parameter with its name. Every end of line flushes, so progress shows at once.
class eoStdoutMonitor : public eoMonitor {
  public:
    eoStdoutMonitor(bool oneLinePerParam, std::string itemSeparator);

    eoMonitor& operator()() override;

    std::string typeName() const override { return "eoStdoutMonitor"; }

  private:
    void writeHeader() const;
    void writeValues() const;
    void writeLongValues() const;
    void writeLineValues() const;

    bool longForm;
    std::string separator;
    bool headerPending = true;
};
