#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "params/eoParam.h"
#include "params/eoParser.h"

// How a given option text fared under the parameter's own extraction.
enum class Reading { notGiven, whole, partly, unread };

// A parser that also keeps every parameter registered with it, in registration order, so the
// words' reading can be shown option by option.
class RecordingParser : public eoParser {
  public:
    using eoParser::eoParser;
    void addParam(eoParam& param, const std::string& section) override;
    const std::vector<const eoParam*>& registered() const { return params; }

  private:
    std::vector<const eoParam*> params;
};

// Whether the text reads as the parameter's kind of value, all of it, some of it or none.
Reading readingOf(const eoParam& param, const std::string& text);

// One line per registered option: letter (or -), long name, how it was read, the value it holds
// and the text given, tab-separated.
void writeReadings(std::ostream& os, const RecordingParser& parser);
