// A number file read off the GUI thread: the file is read and its numbers
// picked on a thread of its own while a progress dialog shows how far it got
// and can cancel it. The GUI thread never waits for that thread: a cancelled
// or abandoned read ends by itself and its result is dropped, so a
// cancelled import adds nothing.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "interop/sheet_read.h"
#include "numbers/number_intake.h"

class QAbstractItemModel;
class QProgressDialog;
class QTimer;
class QWidget;

namespace quillo::ui {

class NumberFileImport : public QObject {
    Q_OBJECT
public:
    // The list's rows when the import started: number and remark.
    using ListRows = std::vector<std::pair<std::string, std::string>>;
    struct Result {
        std::string error;  // GBK; empty when the file was read
        numbers::PickedNumbers picked;
        // The picked rows merged with the list as it was at the start.
        numbers::MergedNumbers merged;
        std::size_t listRowsAtStart = 0;
        // The watched list had rows added, removed, moved or changed while
        // the file was read: `merged` no longer fits it.
        bool listChanged = false;
    };
    using Finished = std::function<void(Result)>;

    // The progress dialog is a child of `window`.
    NumberFileImport(QWidget* window, Finished finished);
    ~NumberFileImport() override;

    void SetLimits(const interop::ReadLimits& limits) { limits_ = limits; }
    // Starts reading `path`; its numbers are merged with `list` (the list's
    // rows now) on the reading thread too. Any change of `watched` (the
    // list's model) until the result comes sets its listChanged. False while
    // another read runs.
    bool Start(const QString& path, ListRows list, const QAbstractItemModel* watched = nullptr);
    // Stops the running read; nothing of it is added.
    void Cancel();
    bool Running() const { return state_ != nullptr; }
    QProgressDialog* Dialog() const { return dialog_; }

private:
    struct State;
    void Poll();
    void Done(const std::shared_ptr<State>& state, Result result);
    void StopWatching();

    QWidget* window_;
    Finished finished_;
    interop::ReadLimits limits_;
    std::shared_ptr<State> state_;
    QProgressDialog* dialog_ = nullptr;
    QTimer* poll_ = nullptr;
    std::vector<QMetaObject::Connection> watches_;
    bool listChanged_ = false;
};

}  // namespace quillo::ui
