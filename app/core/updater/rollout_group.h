#pragma once

#include <functional>

namespace corvane {

class KeyValueStore;

// This installation's phased-rollout group, drawn once and kept in `store`: a group drawn again at each
// start would let a client slip into an earlier group by restarting. A stored value outside the range
// is drawn again. `draw` gives a group in [0, kRolloutGroups).
int rolloutGroupOf(KeyValueStore &store, const std::function<int()> &draw = {});

} // namespace corvane
