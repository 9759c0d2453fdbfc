// The batch query run: a manager thread that starts one QueryWorker per row,
// at least 200 ms apart and with at most five permits held at once.
#pragma once

#include <memory>

#include "engine/batch_host.h"
#include "engine/query_worker.h"

namespace quillo::engine {

class BatchRun {
public:
    explicit BatchRun(BatchHost& host);
    ~BatchRun();
    BatchRun(const BatchRun&) = delete;
    BatchRun& operator=(const BatchRun&) = delete;

    // GUI thread. Stops the previous run, clears the arrival notices and
    // starts a new manager; returns at once.
    void StartBatchRun();
    // GUI thread. After it returns the stopped manager starts no worker and
    // changes nothing. Workers already started finish on their own.
    void StopBatchRun();
    // GUI thread. True while a manager is Running (not Finished or Stopped).
    bool IsRunning() const;

    // Tests and benchmarks: the routine started for "接口一" (QueryWorker by
    // default) and the wait between starts.
    void SetWorkerRoutineForTesting(WorkerRoutine routine);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace quillo::engine
