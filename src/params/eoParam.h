#pragma once

#include <ostream>
#include <string>

// A named value with its help data, shown as text and set from text.
class eoParam {
  public:
    eoParam(std::string name, std::string defaultText, std::string helpText, char letter,
            bool mandatory)
        : name_(std::move(name)),
          defaultText_(std::move(defaultText)),
          helpText_(std::move(helpText)),
          letter_(letter),
          mandatory_(mandatory) {}
    virtual ~eoParam() = default;

    virtual std::string toText() const = 0;
    // The text of toText() written to a stream; kinds that can write their value straight into
    // it, with the same characters, spare the string.
    virtual void writeText(std::ostream& os) const { os << toText(); }
    virtual void fromText(const std::string& text) = 0;

    const std::string& name() const { return name_; }
    const std::string& defaultText() const { return defaultText_; }
    const std::string& helpText() const { return helpText_; }
    char letter() const { return letter_; }
    bool mandatory() const { return mandatory_; }

    void setDefaultText(const std::string& text) { defaultText_ = text; }

  private:
    std::string name_;
    std::string defaultText_;
    std::string helpText_;
    char letter_;
    bool mandatory_;
};
