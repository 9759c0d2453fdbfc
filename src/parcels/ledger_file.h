// The query ledger's own file, ledger.dat beside dat.dat: owner-only,
// written whole by the atomic writer after each run and at shutdown, read
// once at start, so the services' per-number rules and today's calls
// survive a restart.
#pragma once

#include <QString>

#include "engine/service_settings.h"
#include "engine/services/query_ledger.h"

namespace quillo::parcels {

class LedgerFile {
public:
    explicit LedgerFile(QString path) : path_(std::move(path)) {}

    const QString& Path() const { return path_; }
    // Reads the file into the process's ledger (merging with what it knows).
    void Load() const;
    // Writes the ledger when it changed since the last write (or `always`).
    // False when the file could not be written; the old one stays whole.
    bool Save(bool always = false);
    // The file is never written again (another Quillo may be using the folder).
    void RefuseWrites() { mayWrite_ = false; }

private:
    QString path_;
    bool mayWrite_ = true;
};

class ParcelRows;

// What a run over every row of `rows` would spend with `settings`' service,
// as the ledger's rules stand now.
engine::QueryLedger::RunCost EstimateRunCost(const ParcelRows& rows,
                                             const engine::ServiceSettings& settings);

// The one line under "查一下" before a run that would pass the day's cap or
// ask numbers again that were answered minutes ago (GBK); empty otherwise.
std::string RunCostWarning(const engine::QueryLedger::RunCost& cost,
                           const engine::ServiceSettings& settings);

}  // namespace quillo::parcels
