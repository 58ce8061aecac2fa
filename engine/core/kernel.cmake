# The engine kernel: utilities, pooled allocator, run log, module interface and
# GameCore.
find_package(ZLIB REQUIRED)
kvlm_add_library(engine_kernel
  SOURCES EngineUtils.cpp
  LIBS plat_base plat_fs plat_text ZLIB::ZLIB)
list(APPEND KVLM_PARTS engine_kernel)
