/*
 * Gives this installation one lasting phased-rollout group, read from the key-value store or, when
 * missing or out of range, drawn and written back.
 */
#include "rollout_group.h"

#include "core/async/detached_task.h"
#include "core/logging/log_categories.h"
#include "core/platform/key_value_store.h"
#include "core/updater/appcast.h"

#include <QRandomGenerator>
#include <algorithm>

namespace corvane {

namespace {
constexpr auto kGroupKey = "updates/rolloutGroup";
}

int rolloutGroupOf(KeyValueStore &store, const std::function<int()> &draw) {
    bool ok = false;
    // A missing key or a non-numeric value leaves ok false and leads to a new draw.
    const int stored = store.readAll().value(QLatin1String(kGroupKey)).toInt(&ok);
    if (ok && stored >= 0 && stored < kRolloutGroups)
        return stored;
    // A draw outside the range is clamped, so 9 becomes 6.
    const int group = std::clamp(draw ? draw() : int(QRandomGenerator::global()->bounded(kRolloutGroups)), 0,
                                 kRolloutGroups - 1);
    // The write is started without waiting for it; the group is returned at once.
    runDetached(store.write(QLatin1String(kGroupKey), group), lcUpdater(),
                QStringLiteral("Keeping the rollout group"));
    return group;
}

} // namespace corvane
