#pragma once

#include "core/async/stream.h"

#include <QCoroTask>

namespace corvane {

struct NoParams {
    bool operator==(const NoParams &) const = default;
};

// One asynchronous result; execute() delegates to one repository operation.
template <typename Result, typename Params = NoParams>
class FutureUseCase {
public:
    virtual ~FutureUseCase() = default;
    virtual QCoro::Task<Result> execute(Params params) = 0;
};

// A stream of results; execute() delegates to one repository operation.
template <typename Result, typename Params = NoParams>
class StreamUseCase {
public:
    virtual ~StreamUseCase() = default;
    virtual Stream<Result> execute(Params params) = 0;
};

} // namespace corvane
