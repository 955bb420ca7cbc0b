#include "api/ConfigSlot.h"

namespace {

// Each thread keeps the configuration it last took, and takes the lock only
// when a change has come since: operations from many threads never queue
// on it.
struct TThreadConfig {
    unsigned generation = ~0u;
    std::shared_ptr<const TConfig> config;
};
thread_local TThreadConfig t_config;

}  // namespace

std::shared_ptr<const TConfig> currentConfig() {
    if (configGeneration() != t_config.generation || !t_config.config) {
        t_config.config = lockedConfig(&t_config.generation);
    }
    return t_config.config;
}
