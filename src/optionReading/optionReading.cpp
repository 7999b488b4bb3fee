/*
 * Records each parameter as it is registered, then prints one line per option telling how its
 * given text was read. The reading is found by extracting the text again into a scratch value, so
 * the parameters keep what they hold.
 */
#include "optionReading/optionReading.h"

#include <sstream>

#include "params/eoValueParam.h"

void RecordingParser::addParam(eoParam& param, const std::string& section) {
    eoParser::addParam(param, section);
    // Only the address is kept, so a parameter must outlive any later use of the list.
    params.push_back(&param);
}

namespace {

// The same extraction a parameter applies to its text, on a copy, with what it left behind.
template <class T>
bool readsAs(const eoParam& param, const std::string& text, Reading& reading) {
    // False means another kind of parameter, with `reading` left untouched for the next try.
    if (dynamic_cast<const eoValueParam<T>*>(&param) == nullptr) return false;
    std::istringstream is(text);
    T value{};
    valueText::read(is, value);
    // Trailing blanks still count as whole. eof() is asked, not the stream's state, since ws sets
    // failbit where extraction already reached the end.
    if (is.fail())
        reading = Reading::unread;
    else
        reading = (is >> std::ws).eof() ? Reading::whole : Reading::partly;
    return true;
}

const char* readingName(Reading reading) {
    switch (reading) {
        case Reading::notGiven:
            return "default";
        case Reading::whole:
            return "whole";
        case Reading::partly:
            return "partly";
        case Reading::unread:
            return "unread";
    }
    return "";
}

}  // namespace

Reading readingOf(const eoParam& param, const std::string& text) {
    Reading reading = Reading::unread;
    // A bare flag switches a bool on; numbers and words go through extraction.
    if (dynamic_cast<const eoValueParam<bool>*>(&param) != nullptr && text.empty())
        return Reading::whole;
    // The first matching kind ends the chain; a parameter of none of the four stays unread.
    if (!readsAs<unsigned>(param, text, reading) && !readsAs<double>(param, text, reading) &&
        !readsAs<bool>(param, text, reading))
        readsAs<std::string>(param, text, reading);
    return reading;
}

void writeReadings(std::ostream& os, const RecordingParser& parser) {
    for (const eoParam* param : parser.registered()) {
        const std::optional<std::string> given = parser.findGivenText(*param);
        const Reading reading = given ? readingOf(*param, *given) : Reading::notGiven;
        os << (param->letter() != 0 ? std::string(1, param->letter()) : "-") << '\t'
           << param->name() << '\t' << readingName(reading) << '\t' << param->toText() << '\t'
           << given.value_or("") << '\n';
    }
}
