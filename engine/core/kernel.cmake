# The engine kernel: utilities, pooled allocator, byte buffer, logs, module
# interface and GameCore.
find_package(ZLIB REQUIRED)
kvlm_add_library(engine_kernel
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/EngineUtils.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LogFile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MemoryPool.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ByteBuffer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DurationText.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RunLog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MessageRing.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ModuleBase.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GameCore.cpp
  LIBS plat_base plat_fs plat_text ZLIB::ZLIB)
list(APPEND KVLM_PARTS engine_kernel)
