#pragma once
// The error helper: which error number a call fails with.
#include "platform/error.h"

namespace testsupport {

// The number of the platform::RuntimeError that `call` throws; 0 when it
// throws none.
template <class Call>
int ErrorOf(Call&& call) {
    try {
        call();
    } catch (const platform::RuntimeError& e) {
        return e.Number();
    }
    return 0;
}

} // namespace testsupport
