#pragma once

#include <QString>

namespace corvane {

// Puts plain text on the system clipboard (nothing happens without a GUI application).
void copyToClipboard(const QString &text);
// Empties the system clipboard when it still holds exactly `text`; what the user copied since stays.
void clearClipboardIfHolds(const QString &text);

} // namespace corvane
