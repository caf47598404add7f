#pragma once

class QObject;

namespace corvane::popups {

// Where pop-ups go: the object holding the notification stack placed above the pages (the
// application's router), so this layer needs to know nothing of navigation.
class PopupHostSource {
public:
    virtual ~PopupHostSource() = default;
    virtual QObject *popupHost() const = 0;
};

} // namespace corvane::popups
