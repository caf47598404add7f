#pragma once

#include "core/localization/app_localization.h"

#include <QCoreApplication>
#include <QLocale>

namespace corvane::testing {

// The client's texts in the computer's language, installed as the client installs them: between
// install() and remove(), and never past its own life.
class SystemLanguage {
public:
    SystemLanguage() = default;
    SystemLanguage(const SystemLanguage &) = delete;
    SystemLanguage &operator=(const SystemLanguage &) = delete;
    ~SystemLanguage() { remove(); }

    void install() {
        if (!m_loaded) {
            m_localization.load(QLocale::system());
            m_loaded = true;
        }
        QCoreApplication::installTranslator(&m_localization);
    }
    void remove() { QCoreApplication::removeTranslator(&m_localization); }

private:
    AppLocalization m_localization;
    bool m_loaded = false;
};

} // namespace corvane::testing
