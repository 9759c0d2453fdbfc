// The per-number details, kept in details.dat beside dat.dat: the carrier
// and the phone's last four digits the other tracking services need, and the
// customer behind each number (recipient, order id) a sheet or a paste
// brought. Read when the window opens, written whole (atomically,
// owner-only) whenever they change and whenever dat.dat is saved, then
// holding only the numbers of the list. Workers read and add to it from
// their threads, so every member is safe on any thread; the file is written
// on the GUI thread.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/query_host.h"
#include "numbers/number_details.h"

namespace quillo::ui {

class NumberDetailsBook : public QObject {
    Q_OBJECT
public:
    NumberDetailsBook(QString path, QObject* parent = nullptr);

    // Reads details.dat. A file that cannot be used (not a regular file, not
    // readable, not a details file, written by a later version) is never
    // written over: the details of this session stay in memory, and are
    // written once the file is no longer there (moved aside by the user).
    void Load();
    // Why details.dat cannot be used now; empty when it can.
    QString Refusal() const;

    engine::ParcelHints Hints(const std::string& number) const;
    // A service recognised the carrier: kept unless the number has one.
    void RememberCarrier(const std::string& number, const std::string& carrier);
    // The user's choice for these numbers (GBK): replaces what was there.
    void SetCarrier(const std::vector<std::string>& numbers, const std::string& carrier);
    void SetPhoneTail(const std::vector<std::string>& numbers, const std::string& tail);
    // Changes the details of each of `numbers` through `edit` (under the
    // book's lock: `edit` must not call back into the book); a number left
    // with no details is dropped. Saved soon after.
    void Edit(const std::vector<std::string>& numbers,
              const std::function<void(const std::string& number, numbers::NumberDetails&)>& edit);
    // The numbers entered the list at `secondsSince1970`: kept for those
    // without an entry time (揽收超时 counts from it).
    void NoteEntered(const std::vector<std::string>& numbers, std::int64_t secondsSince1970);
    // These numbers have a scan now: their entry time is no longer needed.
    void DropEntered(const std::vector<std::string>& numbers);
    // Adds details kept before (details.dat merging rules).
    void Merge(const numbers::NumberDetailsMap& details);
    // Adds what a paste or an import brought. A carrier named there is kept
    // by the carriers table's name; one the table does not know is left
    // out (the service's recognition finds the carrier then).
    void MergeTakenIn(numbers::NumberDetailsMap details);

    // The details of `number` (empty when there are none).
    numbers::NumberDetails Of(const std::string& number) const;
    // A copy of all of them.
    numbers::NumberDetailsMap Snapshot() const;
    // The numbers that have details, in number order.
    std::vector<std::string> Numbers() const;

    // dat.dat and details.dat are written so that a kill at any moment
    // leaves every listed number with its customer: SaveAll before dat.dat
    // is written (every detail held, so the numbers of the list on disk and
    // of the one being saved all have theirs), KeepOnlyListed after it (the
    // details of numbers no longer listed go, and the file is written again
    // soon). The start calls KeepOnlyListed too, for a save a kill cut
    // short. GUI thread.
    void SaveAll();
    void KeepOnlyListed(const std::function<bool(std::string_view number)>& listed);
    // The file is never written again (another Quillo may be using the folder).
    void RefuseWrites();

signals:
    // The details changed (told on the GUI thread, once for a burst of changes).
    void detailsChanged();

private:
    void ScheduleSave();
    void Save();
    // Whether the file may be written now; mutex held. An unusable file the
    // user has moved aside since is no longer in the way.
    bool MayWriteNow();

    const QString path_;
    mutable std::mutex mutex_;
    numbers::NumberDetailsMap details_;
    // Writes refused for as long as the program runs (another Quillo).
    bool refused_ = false;
    // Why the details.dat found at start cannot be used; empty when it can.
    QString refusal_;
    // Changed since the file was last written.
    bool unsaved_ = false;
    bool saveScheduled_ = false;
};

}  // namespace quillo::ui
