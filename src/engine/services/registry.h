// The one list of tracking services: the three the program ships with, in
// the order the panel offers them, and any service added with Register (a
// fourth service is one folder returning its profile and one line in
// registry.cpp; tests register one of their own).
#pragma once

#include <string_view>
#include <vector>

#include "engine/services/service_profile.h"

namespace quillo::engine {

class ServiceRegistry {
public:
    // Every service, the default one first. Any thread.
    static std::vector<const ServiceProfile*> All();
    // The service with `key`; null when none is registered under it.
    static const ServiceProfile* Find(std::string_view key);
    // The profile of `kind`; the default service's for a kind not registered.
    static const ServiceProfile& Of(ServiceKind kind);
    // Adds `profile` (which must live as long as the program), or replaces
    // the one registered under the same key. Any thread.
    static void Register(const ServiceProfile& profile);
};

}  // namespace quillo::engine
