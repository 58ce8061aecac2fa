# Network core: daily log, helpers, byte buffers, the message codec and the
# transport frames.
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED)
kvlm_add_library(net_core
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/KrxLog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NetUtils.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ByteStream.cpp
  LIBS plat_base plat_fs ZLIB::ZLIB OpenSSL::Crypto)
list(APPEND KVLM_PARTS net_core)
