#pragma once

#include "core/utils/record.h"

#include <QByteArray>
#include <QString>
#include <exception>

namespace corvane::backend {

// Base of every protocol class. The text form of a protocol object is its JSON text.
class ProtocolEntity {
public:
    virtual ~ProtocolEntity() = default;
    virtual Json toJson() const = 0;
    QString toString() const { return json::dumpText(toJson()); }

protected:
    ProtocolEntity() = default;
    ProtocolEntity(const ProtocolEntity &) = default;
    ProtocolEntity(ProtocolEntity &&) = default;
    ProtocolEntity &operator=(const ProtocolEntity &) = default;
    ProtocolEntity &operator=(ProtocolEntity &&) = default;
};

// Base of the protocol classes the backend sends as errors; objects of them are raised as they are.
class ProtocolException : public ProtocolEntity, public std::exception {
public:
    const char *what() const noexcept override;

protected:
    ProtocolException() = default;
    ProtocolException(const ProtocolException &) = default;
    ProtocolException(ProtocolException &&) = default;
    ProtocolException &operator=(const ProtocolException &) = default;
    ProtocolException &operator=(ProtocolException &&) = default;

private:
    mutable QByteArray m_what;
};

// Reads a record's fields with a module's typed decoding.
template <typename Protocol>
struct FieldDecoder {
    const Protocol &protocol;
    template <typename T>
    T operator()(const Json &value) const {
        return protocol.template deserialize<T>(value);
    }
};

} // namespace corvane::backend

// Declares a protocol class's fields once; adds the JSON form and `fromJson(json, protocol)`.
#define CORVANE_PROTOCOL_CLASS(Class, ...)                                                                   \
    CORVANE_RECORD(Class, __VA_ARGS__)                                                                       \
    ::corvane::Json toJson() const override {                                                                \
        return ::corvane::record::toJson(*this);                                                             \
    }                                                                                                        \
    template <typename P>                                                                                    \
    static Class fromJson(const ::corvane::Json &data, const P &protocol) {                                  \
        return ::corvane::record::fromJson<Class>(data, ::corvane::backend::FieldDecoder<P>{protocol});      \
    }
