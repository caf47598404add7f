#pragma once

#include <QString>

namespace corvane {

// Puts plain text on the system clipboard (nothing happens without a GUI application).
void copyToClipboard(const QString &text);

} // namespace corvane
