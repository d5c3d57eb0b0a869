// G.72x engine factory exports, serialised by the engine lock.
#include "api/lock.h"
#include "api/no_throw.h"
#include "core/g72x_state.h"
#include "zidovave/zidovave.h"

// Creates and deletes g72x_state objects for callers of the C interface. Both calls take the
// engine lock first and then compare the version: a mismatch yields null or 0, and G72X_Release
// then leaves the engine undeleted.
IOrnG72X* G72X_Create(ZvVersion version) {
    return zv::api::NoThrow<IOrnG72X*>(nullptr, [&]() -> IOrnG72X* {
        zv::api::CLockGuard guard(zv::api::EngineLock());
        if (version != ORN_G72X_VERSION) return nullptr;
        return new zv::core::g72x_state();
    });
}

int32_t G72X_Release(IOrnG72X* engine, ZvVersion version) {
    return zv::api::NoThrow(0, [&] {
        zv::api::CLockGuard guard(zv::api::EngineLock());
        if (version != ORN_G72X_VERSION) return 0;
        delete static_cast<zv::core::g72x_state*>(engine);
        return 1;
    });
}
