// The per-number details (carrier, phone's last four digits) the other
// tracking services need, kept in details.dat beside dat.dat: read when the
// window opens, written whole (atomically, owner-only) whenever they change.
// Workers read and add to it from their threads, so every member is safe on
// any thread; the file is written on the GUI thread.
#pragma once

#include <QObject>
#include <QString>
#include <mutex>
#include <string>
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
    // Adds what an import brought (details.dat merging rules).
    void Merge(const numbers::NumberDetailsMap& details);

private:
    void ScheduleSave();
    void Save();

    const QString path_;
    mutable std::mutex mutex_;
    numbers::NumberDetailsMap details_;
    bool mayWrite_ = true;
    bool saveScheduled_ = false;
};

}  // namespace quillo::ui
