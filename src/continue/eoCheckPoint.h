#pragma once

#include <functional>
#include <string>
#include <vector>

#include "continue/eoContinue.h"
#include "continue/eoMonitor.h"
#include "continue/eoStatBase.h"
#include "continue/eoUpdater.h"

// The per-generation hook: statistics, then updaters, then monitors see the generation before
// any criterion decides, so a stop notice always follows that generation's output.
template <class EOT>
class eoCheckPoint : public eoContinue<EOT> {
  public:
    explicit eoCheckPoint(eoContinue<EOT>& criterion) : criterionList{std::ref(criterion)} {}

    void append(eoContinue<EOT>& criterion) { criterionList.push_back(std::ref(criterion)); }
    void append(eoStatBase<EOT>& statistic) { statisticList.push_back(std::ref(statistic)); }
    void append(eoMonitor& monitor) { monitorList.push_back(std::ref(monitor)); }
    void append(eoUpdater& updater) { updaterList.push_back(std::ref(updater)); }

    bool operator()(const eoPop<EOT>& pop) override {
        for (eoStatBase<EOT>& statistic : statisticList) statistic(pop);
        for (eoUpdater& updater : updaterList) updater();
        for (eoMonitor& monitor : monitorList) monitor();
        const bool goOn = askEveryCriterion(pop);
        if (!goOn) finishAll(pop);
        return goOn;
    }

    std::string typeName() const override { return "eoCheckPoint"; }

  private:
    // Every criterion is asked even after one has said stop, so each keeps its own count.
    bool askEveryCriterion(const eoPop<EOT>& pop) {
        bool goOn = true;
        for (eoContinue<EOT>& criterion : criterionList)
            if (!criterion(pop)) goOn = false;
        return goOn;
    }

    void finishAll(const eoPop<EOT>& pop) {
        for (eoStatBase<EOT>& statistic : statisticList) statistic.finish(pop);
        for (eoUpdater& updater : updaterList) updater.finish();
        for (eoMonitor& monitor : monitorList) monitor.finish();
    }

    std::vector<std::reference_wrapper<eoContinue<EOT>>> criterionList;
    std::vector<std::reference_wrapper<eoStatBase<EOT>>> statisticList;
    std::vector<std::reference_wrapper<eoMonitor>> monitorList;
    std::vector<std::reference_wrapper<eoUpdater>> updaterList;
};
