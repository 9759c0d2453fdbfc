// What a batch run needs of the window besides the rows: the hidden interface
// selector, the auto-query timer and countdown, the progress bar, the
// arrival popup's notice box and the balloon.
//
// Contract: Invoke may be called from any thread; it runs `call` on the
// window's (GUI) thread and returns when `call` has run (directly when the
// caller already is that thread). Every other member is called only from
// inside such a call, i.e. on the GUI thread. The batch run checks, inside
// the call, that its run is still the current one, so a stopped run changes
// nothing: StopBatchRun also runs on the GUI thread.
#pragma once

#include <functional>
#include <string>

#include "engine/query_host.h"
#include "engine/service_settings.h"

namespace quillo::engine {

class BatchHost {
public:
    virtual ~BatchHost() = default;

    virtual void Invoke(const std::function<void()>& call) = 0;

    // The rows the workers query (a QueryHost honours its own any-thread contract).
    virtual QueryHost& Rows() = 0;

    virtual std::string SelectorText() = 0;             // 组合框_选择接口
    virtual void SetAutoQueryTimerPeriod(int milliseconds) = 0;  // 时钟_控制定时查询, 0 stops it
    virtual bool AutoQueryTicked() = 0;                 // 选择框_自动查询
    virtual void ResetAutoQueryCountdown() = 0;         // AutoQueryCountdown = AutoQueryPeriod
    virtual void SetProgressMaximum(int maximum) = 0;   // 进度条_查询进程
    virtual void SetProgressPosition(int position) = 0;
    virtual void ClearArrivalNotices() = 0;             // 编辑框1 of the ArrivalPopup
    // title, text GBK; kind 1 information, 3 error.
    virtual void ShowBalloon(const std::string& title, const std::string& text, int kind) = 0;
    // The tracking service settings for this run (read from softset.ini).
    virtual ServiceSettings ReadServiceSettings() = 0;
    // A row the run counts in its progress but does not query (no worker,
    // no request, no wait between starts).
    virtual bool SkipsRow(int /*row*/) { return false; }
    // The run stopped itself because the service is out of reach; rows not
    // yet started stay as they are (as after StopBatchRun).
    virtual void RunStoppedUnreachable() {}
    // The run stopped itself because the account cannot query (`reason`,
    // GBK: a wrong signature, an expired key, no plan, the day's calls used
    // up); rows not yet written stay as they are, to be asked by "继续" once
    // the account is fixed. `firstRowNotWritten` is the first row of the
    // run's rows in flight when it stopped (none of them is written).
    virtual void RunStoppedAccount(const std::string& /*reason*/, int /*firstRowNotWritten*/) {}
};

}  // namespace quillo::engine
