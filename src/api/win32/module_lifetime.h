// The loader delivers the load and unload notifications to DllMain
// (dll_main.cpp); the library's static objects add nothing.
#pragma once

namespace zv::api {

struct ModuleLifetime {};

}  // namespace zv::api
