// The carrier table: the tracking service's carrier codes and the names the
// user sees for them.
#pragma once

#include <string>
#include <string_view>

namespace quillo::engine {

class CarrierTable {
public:
    // The display name (GBK) for a carrier code (GBK). Walks the sixteen
    // (code, name) pairs in order, replacing the value whenever it equals a
    // pair's code exactly; a code no pair lists comes back unchanged.
    // Stateless and safe on any thread.
    static std::string DisplayName(std::string_view code);
};

}  // namespace quillo::engine
