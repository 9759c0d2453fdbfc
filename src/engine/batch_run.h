// The batch query run: a manager thread that starts one QueryWorker per row,
// at least 200 ms apart and with at most five permits held at once.
//
// Everything the manager asks of the window goes through BatchHost::Invoke,
// and inside that call (on the GUI thread) the run first checks that it has
// not been stopped; StopBatchRun runs on the GUI thread too, so a stopped
// run's late requests are dropped there and never reach the window. The
// decision to start a worker is made inside such a call as well.
//
// Threads are detached: the GUI thread never waits for a manager or a worker.
// They share the run's state by shared_ptr, so destroying the BatchRun (or
// starting a new run) leaves them nothing freed to touch — except the host:
// the BatchHost and its rows must outlive every thread of every run (the
// program ends the process instead; tests call WaitForIdleForTesting).
#pragma once

#include <chrono>
#include <memory>

#include "engine/batch_host.h"
#include "engine/query_worker.h"

namespace quillo::engine {

class BatchRun {
public:
    explicit BatchRun(BatchHost& host);
    // Stops the current run (as StopBatchRun). GUI thread.
    ~BatchRun();
    BatchRun(const BatchRun&) = delete;
    BatchRun& operator=(const BatchRun&) = delete;

    // GUI thread. Stops the previous run, clears the arrival notices and
    // starts a new manager; returns at once. When the run's permits or its
    // manager thread cannot be created, the old run stays stopped but no new
    // one starts (IsRunning() is false); the auto-query timer is left as it
    // was, so an automatic run is tried again at the next countdown.
    void StartBatchRun();
    // GUI thread. After it returns the stopped manager starts no worker and
    // changes nothing. Workers already started finish on their own.
    void StopBatchRun();
    // GUI thread. True while a manager is Running (not Finished or Stopped).
    bool IsRunning() const;
    // GUI thread. True while a run is Running or a worker of any run, a
    // stopped one included, may still write the row it was given: rows must
    // not be removed or moved until then.
    bool RowsInUse() const;

    // Tests and benchmarks: the routine started for "接口一" (QueryWorker by
    // default; null restores it) and the wait between starts (200 ms by
    // default). GUI thread; they apply to runs started afterwards.
    void SetWorkerRoutineForTesting(WorkerRoutine routine);
    void SetStartSpacingForTesting(std::chrono::milliseconds spacing);

    // Tests: waits until every manager and worker thread of every run has
    // ended, at most `timeout`; true when none is left.
    static bool WaitForIdleForTesting(std::chrono::milliseconds timeout);
    // Tests: manager and worker threads of all runs that have not ended yet.
    static int LiveThreadsForTesting();

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace quillo::engine
