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

    // Reads details.dat; a file that cannot be read is never written over.
    void Load();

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

    // dat.dat was saved: drops the details of numbers `listed` says are no
    // longer in the list and writes the file now. GUI thread.
    void SaveListed(const std::function<bool(std::string_view number)>& listed);
    // The file is never written again (another Quillo may be using the folder).
    void RefuseWrites();

signals:
    // The details changed (told on the GUI thread, once for a burst of changes).
    void detailsChanged();

private:
    void ScheduleSave();
    void Save();

    const QString path_;
    mutable std::mutex mutex_;
    numbers::NumberDetailsMap details_;
    bool mayWrite_ = true;
    // Changed since the file was last written.
    bool unsaved_ = false;
    bool saveScheduled_ = false;
};

}  // namespace quillo::ui
