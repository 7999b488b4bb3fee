#pragma once

#include <functional>
#include <string>
#include <vector>

#include "continue/eoContinue.h"

// Goes on while every member goes on; the first to stop silences the rest for that call.
template <class EOT>
class eoCombinedContinue : public eoContinue<EOT> {
  public:
    explicit eoCombinedContinue(eoContinue<EOT>& first) : members{std::ref(first)} {}

    void append(eoContinue<EOT>& member) { members.push_back(std::ref(member)); }

    bool operator()(const eoPop<EOT>& pop) override {
        for (eoContinue<EOT>& member : members)
            if (!member(pop)) return false;
        return true;
    }

    std::string typeName() const override { return "eoCombinedContinue"; }

  private:
    std::vector<std::reference_wrapper<eoContinue<EOT>>> members;
};
