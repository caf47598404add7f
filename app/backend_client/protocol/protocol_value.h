#pragma once

#include "backend_client/protocol/protocol_entity.h"

#include <QString>
#include <functional>
#include <memory>
#include <typeindex>

namespace corvane::backend {

// A value decoded from a class-name envelope: its type is known only at run time.
class ProtocolValue {
public:
    template <typename T>
    static ProtocolValue of(T value, QString typeName) {
        ProtocolValue out;
        auto held = std::make_shared<const T>(std::move(value));
        out.m_type = std::type_index(typeid(T));
        out.m_typeName = std::move(typeName);
        if constexpr (std::is_base_of_v<ProtocolException, T>) {
            out.m_exception = held.get();
            out.m_raise = [held] {
                throw T(*held);
            };
        }
        if constexpr (std::is_base_of_v<ProtocolEntity, T>)
            out.m_entity = held.get();
        out.m_value = std::move(held);
        return out;
    }

    // The name the value's type goes by in envelopes ("DeviceConnectionStatus", "int").
    const QString &typeName() const { return m_typeName; }

    template <typename T>
    bool is() const {
        return m_type == std::type_index(typeid(T));
    }
    template <typename T>
    const T *get() const {
        return is<T>() ? static_cast<const T *>(m_value.get()) : nullptr;
    }

    // Set when the value is a protocol object.
    const ProtocolEntity *entity() const { return m_entity; }
    // Set when the value is one of the backend's error objects.
    const ProtocolException *protocolException() const { return m_exception; }
    // Raises the held error object as itself. Only valid when protocolException() is set.
    [[noreturn]] void raise() const;

private:
    ProtocolValue() = default;
    std::shared_ptr<const void> m_value;
    std::type_index m_type = std::type_index(typeid(void));
    QString m_typeName;
    const ProtocolEntity *m_entity = nullptr;
    const ProtocolException *m_exception = nullptr;
    std::function<void()> m_raise;
};

} // namespace corvane::backend
