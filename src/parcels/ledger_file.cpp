/*
 * Ties the process-wide query ledger to its file and to the list about to be queried. Load and
 * Save move the ledger's bytes in and out. Before a run, EstimateRunCost passes the row numbers to
 * the ledger, and RunCostWarning turns the resulting cost into a line of text, or into nothing.
 */
#include "parcels/ledger_file.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "engine/services/query_ledger.h"
#include "engine/waybill_columns.h"
#include "files/atomic_file_writer.h"
#include "files/file_bytes.h"
#include "parcels/parcel_rows.h"
#include "text/gbk_text.h"

namespace quillo::parcels {

void LedgerFile::Load() const {
    engine::QueryLedger::Instance().Load(files::ReadFileBytes(path_));
}

// Also answers true when writing is refused or nothing changed, so true doesn't prove that a write
// took place.
bool LedgerFile::Save(bool always) {
    engine::QueryLedger& ledger = engine::QueryLedger::Instance();
    if (!mayWrite_ || (!always && !ledger.Changed())) return true;
    return files::WriteFileAtomically(path_, ledger.Serialise(), files::FileKind::Private).Ok();
}

engine::QueryLedger::RunCost EstimateRunCost(const ParcelRows& rows,
                                             const engine::ServiceSettings& settings) {
    if (settings.kind == engine::ServiceKind::Default) return {};
    std::vector<std::string_view> numbers;
    numbers.reserve(static_cast<size_t>(rows.Count()));
    for (int row = 0; row < rows.Count(); ++row) {
        // These are views into the rows, so `rows` must stay unchanged until Estimate returns.
        numbers.push_back(rows.RawCell(row, engine::kColumnWaybill));
    }
    return engine::QueryLedger::Instance().Estimate(settings.kind,
                                                    engine::QuotaRulesFor(settings), numbers);
}

std::string RunCostWarning(const engine::QueryLedger::RunCost& cost,
                           const engine::ServiceSettings& settings) {
    if (settings.kind == engine::ServiceKind::Default || cost.asks == 0) return {};
    const engine::QuotaRules rules = engine::QuotaRulesFor(settings);
    // -1 stands for no daily cap. With a cap of 100 and 96 calls today, 4 are left, so 6 asks warn
    // and 4 don't; calls beyond the cap leave 0.
    const int left = rules.dailyCap > 0
                         ? std::max(0, rules.dailyCap -
                                           engine::QueryLedger::Instance().Today(settings.kind))
                         : -1;
    const bool passesCap = left >= 0 && cost.asks > left;
    if (!passesCap && cost.recent == 0) return {};
    std::string line = text::Gbk("本次约用") + std::to_string(cost.asks) + text::Gbk("次查询");
    if (cost.recent > 0) {
        line += text::Gbk("（") + std::to_string(cost.recent) + text::Gbk("个单号半小时内刚查过）");
    }
    if (left >= 0) {
        line += text::Gbk("，今天还剩") + std::to_string(left) + text::Gbk("次");
    }
    return line;
}

}  // namespace quillo::parcels
