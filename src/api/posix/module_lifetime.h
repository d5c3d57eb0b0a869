// Linux has no module entry point: a static object of the library delivers
// the load and unload notifications from its constructor and destructor.
#pragma once

#include "api/library_frame.h"

namespace zv::api {

struct ModuleLifetime {
    ModuleLifetime() { ModuleEntry(kProcessAttach); }
    ~ModuleLifetime() { ModuleEntry(kProcessDetach); }
};

}  // namespace zv::api
