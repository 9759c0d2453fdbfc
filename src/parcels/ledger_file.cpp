#include "parcels/ledger_file.h"

#include "engine/services/query_ledger.h"
#include "files/atomic_file_writer.h"
#include "files/file_bytes.h"

namespace quillo::parcels {

void LedgerFile::Load() const {
    engine::QueryLedger::Instance().Load(files::ReadFileBytes(path_));
}

bool LedgerFile::Save(bool always) {
    engine::QueryLedger& ledger = engine::QueryLedger::Instance();
    if (!mayWrite_ || (!always && !ledger.Changed())) return true;
    return files::WriteFileAtomically(path_, ledger.Serialise(), files::FileKind::Private).Ok();
}

}  // namespace quillo::parcels
