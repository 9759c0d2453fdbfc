/*
 * Keeps the process-wide list of service profiles, built on first use with the default service
 * first. Each access to the list holds its mutex, and the list stores only pointers, so profiles
 * must outlive it.
 */
#include "engine/services/registry.h"

#include <mutex>

#include "engine/services/default/default_service.h"
#include "engine/services/kdniao/kdniao_service.h"
#include "engine/services/kuaidi100/kuaidi100_service.h"

namespace quillo::engine {
namespace {

struct Services {
    std::mutex mutex;
    std::vector<const ServiceProfile*> list;
};

Services& Registered() {
    // Never destroyed: workers may look a profile up while the process ends.
    static Services* const services = [] {
        auto* made = new Services;
        made->list = {&DefaultProfile(), &Kuaidi100Profile(), &KdniaoProfile()};
        return made;
    }();
    return *services;
}

}  // namespace

// Returns a copy, so callers can walk it without the lock while Register changes the list.
std::vector<const ServiceProfile*> ServiceRegistry::All() {
    Services& services = Registered();
    std::lock_guard lock(services.mutex);
    return services.list;
}

const ServiceProfile* ServiceRegistry::Find(std::string_view key) {
    Services& services = Registered();
    std::lock_guard lock(services.mutex);
    for (const ServiceProfile* profile : services.list) {
        if (profile->kind.Key() == key) return profile;
    }
    return nullptr;
}

const ServiceProfile& ServiceRegistry::Of(ServiceKind kind) {
    // Find locks the mutex itself, so Of must not be called while holding it.
    const ServiceProfile* profile = Find(kind.Key());
    return profile != nullptr ? *profile : DefaultProfile();
}

void ServiceRegistry::Register(const ServiceProfile& profile) {
    Services& services = Registered();
    std::lock_guard lock(services.mutex);
    for (const ServiceProfile*& known : services.list) {
        if (known->kind == profile.kind) {
            // `known` refers to the slot in the list, so a replacement keeps its predecessor's
            // position.
            known = &profile;
            return;
        }
    }
    services.list.push_back(&profile);
}

}  // namespace quillo::engine
