/*
 * Picks a coding kernel on the first call and keeps it for later ones.
 */
#include "core/g72x_kernels.h"

namespace zv::core::g72x {

const Kernel& FastestKernel() {
    static const Kernel* const fastest = [] {
        const Kernel* chosen = kKernels.front();
        for (const Kernel* kernel : kKernels) {
            // No early exit: the list ascends in speed, so the last match wins.
            if (kernel->supported()) chosen = kernel;
        }
        return chosen;
    }();
    return *fastest;
}

}  // namespace zv::core::g72x
