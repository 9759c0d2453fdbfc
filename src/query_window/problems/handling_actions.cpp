/*
 * Lets the user give the selected waybill numbers a handling state or a follow-up date, and
 * decides which list rows still count as open problems. The menu entries and the window's
 * shortcuts both end in MarkNumbers, which works out each number's present problem from the parcel
 * rows and writes the state into the details book. The row tests read that entry back and weigh it
 * against the problem the rules find at the moment of asking. No verdict is kept here, so a change
 * of clock, limits or book shows at the next call.
 */
#include "query_window/problems/handling_actions.h"

#include <QAction>
#include <QDate>
#include <QInputDialog>
#include <QMenu>
#include <QWidget>
#include <ctime>

#include "engine/waybill_columns.h"
#include "parcels/parcel_rows.h"
#include "query_window/intake/number_details_book.h"
#include "text/scan_time.h"
#include "toolkit/qt_text.h"

namespace quillo::ui {
// A clock that is set must return seconds since 1970, as std::time does; the conversion to a local
// wall-clock key happens here for both sources.
std::int64_t HandlingActions::NowKey() const {
    return text::LocalWallClockKey(clock_ ? clock_() : std::time(nullptr));
}

HandlingActions::HandlingActions(QMenu* listMenu, QWidget* window, NumberDetailsBook& book,
                                 const parcels::ParcelRows& rows,
                                 std::function<std::vector<std::string>()> selectedNumbers,
                                 std::function<parcels::ExceptionLimits()> limits, QObject* parent)
    : QObject(parent),
      window_(window),
      book_(book),
      rows_(rows),
      selectedNumbers_(std::move(selectedNumbers)),
      limits_(std::move(limits)) {
    separator_ = listMenu->addSeparator();
    const Qt::Key keys[3] = {Qt::Key_1, Qt::Key_2, Qt::Key_3};
    for (const parcels::Handling handling :
         {parcels::Handling::Pending, parcels::Handling::Contacted, parcels::Handling::Done}) {
        // The enum's value indexes both `keys` and `actions_`, which hold three entries, so the
        // states must keep the values 0 to 2. Value 0 gets Ctrl+1, value 2 gets Ctrl+3.
        const int i = static_cast<int>(handling);
        const QKeySequence key(Qt::CTRL | keys[i]);
        const QString name = toolkit::FromGbk(parcels::HandlingName(handling));
        // The menu entry names the key; the key itself is the window's, so it
        // works whether or not the menu offered the entry last time.
        QAction* action = listMenu->addAction(
            name + QLatin1Char('\t') + key.toString(QKeySequence::NativeText));
        action->setObjectName(QStringLiteral("处理状态_") + QString::number(i));
        connect(action, &QAction::triggered, this, [this, handling] { Mark(handling); });
        actions_[i] = action;
        auto* shortcut = new QAction(name, window_);
        shortcut->setShortcut(key);
        shortcut->setShortcutContext(Qt::WindowShortcut);
        window_->addAction(shortcut);
        connect(shortcut, &QAction::triggered, this, [this, handling] { Mark(handling); });
    }
    followUp_ = listMenu->addAction(QStringLiteral("回访日期…"));
    connect(followUp_, &QAction::triggered, this, [this] {
        // The numbers are taken before the dialog opens. It runs an event loop of its own, so the
        // selection could change meanwhile; the date still goes to the numbers counted in the
        // prompt.
        const std::vector<std::string> numbers = selectedNumbers_();
        if (numbers.empty()) return;
        bool ok = false;
        // The field starts with the first number's date only. With several numbers selected,
        // accepting it gives them all that one date, whatever they had before.
        const QString typed = QInputDialog::getText(
            window_, QStringLiteral("回访日期"),
            QStringLiteral("选中的 %1 个单号的回访日期（如 %2；不填则取消回访）：")
                .arg(numbers.size())
                .arg(QDate::currentDate().addDays(1).toString(Qt::ISODate)),
            QLineEdit::Normal, toolkit::FromGbk(book_.Of(numbers.front()).follow_up), &ok);
        // Cancel leaves the stored dates alone, while OK with an empty field goes on and is
        // handled as a text like any other.
        if (!ok) return;
        SetFollowUp(numbers, parcels::FollowUpFromText(toolkit::ToGbk(typed)));
    });
    connect(listMenu, &QMenu::aboutToShow, this, &HandlingActions::PrepareMenu);
}

// Joins the two sources the rules need: the facts of the row and the entry time the book holds
// under the row's waybill number. `row` must be a row of `rows`; callers that search for it rule
// out a negative result first.
parcels::ParcelTimeline HandlingActions::TimelineOf(const parcels::ParcelRows& rows,
                                                    int row) const {
    parcels::ParcelTimeline parcel;
    parcel.row = rows.Facts(row);
    parcel.enteredAt = parcels::EnteredKey(
        book_.Of(std::string(rows.Cell(row, engine::kColumnWaybill))).entered_at);
    return parcel;
}

// The timeline is built here instead of through TimelineOf because the same book entry also
// supplies the handling state and the problem it was marked for, so one lookup serves both.
bool HandlingActions::ShownAmongProblems(const parcels::ParcelRows& rows, int row) const {
    const numbers::NumberDetails details =
        book_.Of(std::string(rows.Cell(row, engine::kColumnWaybill)));
    parcels::ParcelTimeline parcel;
    parcel.row = rows.Facts(row);
    parcel.enteredAt = parcels::EnteredKey(details.entered_at);
    return parcels::ShownAmongProblems(parcel, NowKey(), limits_(), details.handling,
                                       details.handled_as);
}

bool HandlingActions::ShownAsKind(const parcels::ParcelRows& rows, int row,
                                  parcels::ExceptionKind kind) const {
    const numbers::NumberDetails details =
        book_.Of(std::string(rows.Cell(row, engine::kColumnWaybill)));
    parcels::ParcelTimeline parcel;
    parcel.row = rows.Facts(row);
    parcel.enteredAt = parcels::EnteredKey(details.entered_at);
    const std::optional<parcels::ExceptionKind> now =
        parcels::ExceptionOf(parcel, NowKey(), limits_());
    // A parcel without a problem has an empty optional, which equals no kind, so it fails the
    // first test. One of the right kind is still left out while its handling counts as done for
    // the present problem and last scan time.
    return now == kind && parcels::EffectiveHandling(details.handling, details.handled_as, now,
                                                     parcel.row.lastTime) != parcels::Handling::Done;
}

void HandlingActions::Mark(parcels::Handling handling) {
    MarkNumbers(selectedNumbers_(), handling);
}

// Works in two passes: first the signature of each number's problem, then the edit of the book.
// One time and one set of limits serve the whole batch, so its numbers are judged at the same
// moment.
void HandlingActions::MarkNumbers(const std::vector<std::string>& numbers,
                                  parcels::Handling handling) {
    if (numbers.empty()) return;
    // Each number's problem now, read before the book is locked.
    std::vector<std::string> signatures;
    signatures.reserve(numbers.size());
    const std::int64_t now = NowKey();
    const parcels::ExceptionLimits limits = limits_();
    for (const std::string& number : numbers) {
        const int row = rows_.Find(engine::kColumnWaybill, number);
        // A number that is not in the list still takes a place, with an empty signature. Without
        // it, the later numbers would be paired with the wrong signatures: if the second of three
        // were skipped, it would get the third's.
        if (row < 0) {
            signatures.emplace_back();
            continue;
        }
        const parcels::ParcelTimeline parcel = TimelineOf(rows_, row);
        signatures.push_back(
            parcels::ProblemSignature(parcels::ExceptionOf(parcel, now, limits), parcel.row.lastTime));
    }
    std::size_t next = 0;
    // The pairing relies on Edit calling this once per number, in the order of `numbers`.
    book_.Edit(numbers, [&](const std::string&, numbers::NumberDetails& details) {
        const std::string& signature = signatures[next++];
        details.handling = std::string(parcels::HandlingCode(handling));
        // Only a done mark keeps a signature. The other states clear it, so no signature from an
        // earlier done mark stays behind.
        details.handled_as = handling == parcels::Handling::Done ? signature : std::string();
    });
}

void HandlingActions::SetFollowUp(const std::vector<std::string>& numbers,
                                  const std::string& date) {
    book_.Edit(numbers, [&date](const std::string&, numbers::NumberDetails& details) {
        details.follow_up = date;
    });
}

// One qualifying number is enough to offer the entries for the whole selection, so the loop stops
// at the first. An empty selection hides them.
void HandlingActions::PrepareMenu() {
    bool offered = false;
    const std::int64_t now = NowKey();
    const parcels::ExceptionLimits limits = limits_();
    for (const std::string& number : selectedNumbers_()) {
        // A stored state counts by itself, even if the number has left the list or is no problem
        // now, so that its state can still be changed.
        if (!book_.Of(number).handling.empty()) {
            offered = true;
            break;
        }
        const int row = rows_.Find(engine::kColumnWaybill, number);
        if (row >= 0 && parcels::IsProblemParcel(TimelineOf(rows_, row), now, limits)) {
            offered = true;
            break;
        }
    }
    // The separator goes with the entries, or the menu would end its other items with a stray
    // line.
    separator_->setVisible(offered);
    for (QAction* action : actions_) action->setVisible(offered);
    followUp_->setVisible(offered);
}

}  // namespace quillo::ui
