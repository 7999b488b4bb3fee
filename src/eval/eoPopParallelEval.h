#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/eoPop.h"
#include "eval/eoEvalFunc.h"
#include "eval/eoEvalFuncCounter.h"
#include "eval/eoPopEvalFunc.h"

// Evaluates the offspring's invalid members on several threads, for fitness functions costly
// enough to pay for handing them out; the parents are never looked at. The threads start with the
// first batch that has work for them and wait between batches until the evaluator goes; one batch
// is evaluated at a time. The results and the evaluation
// count are those of the member-by-member loop whatever the number of threads; when evaluations
// fail, the first failing member in population order throws to the caller. A counter handed in as
// the member evaluator counts each batch once, as far as the loop would have gone; a counter
// wrapped deeper also counts what other threads had under way past the failing member. The
// member evaluator is called
// from several threads at once, each time on a different individual, so it must allow that (the
// library's evaluators do when the fitness function does), and it must not change the population.
template <class EOT>
class eoPopParallelEval : public eoPopEvalFunc<EOT> {
  public:
    static unsigned hardwareThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

    explicit eoPopParallelEval(eoEvalFunc<EOT>& eval, unsigned threads = hardwareThreads())
        : counter(eoEvalFuncCounter<EOT>::exactly(eval)),
          memberEval(counter != nullptr ? counter->countedEval() : eval),
          threadCount(std::max(1u, threads)) {}

    // The workers hold the lock's address and the member evaluator: neither may move.
    eoPopParallelEval(const eoPopParallelEval&) = delete;
    eoPopParallelEval& operator=(const eoPopParallelEval&) = delete;

    ~eoPopParallelEval() override {
        {
            const std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        workers.clear();  // joins them while what they wait on still exists
    }

    unsigned threads() const { return threadCount; }

    void operator()(eoPop<EOT>&, eoPop<EOT>& offspring) override {
        Batch batch(invalidMembers(offspring));
        shareOut(batch);
        if (counter != nullptr) counter->addEvaluations(batch.evaluatedInOrder());
        batch.rethrowFirstFailure();
    }

  private:
    // Members are claimed in index order, so when one fails every member before it is already
    // claimed and still gets evaluated; nothing new is claimed after a failure, and the failure of
    // the lowest index is the one that reaches the caller, as in the sequential loop.
    class Batch {
      public:
        explicit Batch(std::vector<EOT*> members)
            : pending(std::move(members)), firstFailure(pending.size()) {}

        std::size_t size() const { return pending.size(); }

        void work(eoEvalFunc<EOT>& eval) {
            while (!failed.load(std::memory_order_relaxed)) {
                const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
                if (i >= pending.size()) return;
                try {
                    eval(*pending[i]);
                } catch (...) {
                    recordFailure(i, std::current_exception());
                }
            }
        }

        // The members the loop would have evaluated: all, or up to the failing one.
        std::size_t evaluatedInOrder() const { return failure ? firstFailure + 1 : pending.size(); }

        // Members after the failing one that other threads had already evaluated lose that
        // fitness again, so the population is left as the sequential loop leaves it.
        void rethrowFirstFailure() {
            if (!failure) return;
            for (std::size_t i = firstFailure + 1; i < pending.size(); ++i)
                pending[i]->invalidate();
            std::rethrow_exception(failure);
        }

      private:
        void recordFailure(std::size_t index, std::exception_ptr exception) {
            const std::lock_guard lock(failureMutex);
            if (index < firstFailure) {
                firstFailure = index;
                failure = std::move(exception);
            }
            failed.store(true, std::memory_order_relaxed);
        }

        std::vector<EOT*> pending;
        std::atomic<std::size_t> next{0};
        std::atomic<bool> failed{false};
        std::mutex failureMutex;
        std::size_t firstFailure;
        std::exception_ptr failure;
    };

    // The calling thread works too, and no thread is started without a member for it. Every
    // worker takes part in every batch and says when it has left it; the batch ends with the last.
    void shareOut(Batch& batch) {
        const std::size_t helpers = std::clamp<std::size_t>(batch.size(), 1, threadCount) - 1;
        {
            const std::lock_guard lock(mutex);
            startWorkers(helpers);
            current = &batch;
            ++round;
            busy = workers.size();
        }
        wake.notify_all();
        batch.work(memberEval);
        std::unique_lock lock(mutex);
        finished.wait(lock, [this] { return busy == 0; });
        current = nullptr;
    }

    // Called under the lock, between batches.
    void startWorkers(std::size_t wanted) {
        try {
            while (workers.size() < wanted)
                workers.emplace_back([this, seen = round] { serve(seen); });
        } catch (const std::system_error&) {
            // Out of threads: the ones started and this one share the batches all the same.
        }
    }

    void serve(std::uint64_t seen) {
        std::unique_lock lock(mutex);
        while (true) {
            wake.wait(lock, [&] { return stopping || round != seen; });
            if (stopping) return;
            seen = round;
            Batch& batch = *current;
            lock.unlock();
            batch.work(memberEval);
            lock.lock();
            if (--busy == 0) finished.notify_one();
        }
    }

    static std::vector<EOT*> invalidMembers(eoPop<EOT>& pop) {
        std::vector<EOT*> members;
        for (EOT& member : pop)
            if (member.isInvalid()) members.push_back(&member);
        return members;
    }

    eoEvalFuncCounter<EOT>* counter;
    eoEvalFunc<EOT>& memberEval;  // behind the counter, when it is one
    unsigned threadCount;
    std::mutex mutex;
    std::condition_variable wake;      // a new batch, or the end
    std::condition_variable finished;  // the last worker left the batch
    Batch* current = nullptr;
    std::uint64_t round = 0;
    std::size_t busy = 0;
    bool stopping = false;
    std::vector<std::jthread> workers;
};
