#include "engine/carrier_table.h"

#include "engine/carrier_codes.h"
#include "engine/services/registry.h"

namespace quillo::engine {
std::string CarrierTable::DisplayName(std::string_view code) {
    // The default service's (code, name) pairs are its column of the
    // carriers table. A user's table without that column keeps the pairs the
    // program carries.
    const std::shared_ptr<const CarrierCodes> table = CarrierCodes::Current();
    const std::string& column = ServiceRegistry::Of(ServiceKind::Default).carrierColumn;
    if (table->HasColumn(column)) return table->DefaultServiceName(code);
    static const CarrierCodes* const builtIn =
        new CarrierCodes(CarrierCodes::Parse(CarrierCodes::BuiltInText()));
    return builtIn->DefaultServiceName(code);
}

}  // namespace quillo::engine
