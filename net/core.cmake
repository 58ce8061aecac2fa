# Network core: daily log, helpers, byte buffers, the message codec and the
# transport frames.
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED)
kvlm_add_library(net_core
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/KrxLog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NetUtils.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Crc32Worker.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ByteStream.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AesCipher.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CipherKey.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CipherStage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CompressStage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MessageCodec.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MessageChunks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NetMessage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NetPacket.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FrameWriter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FrameCutter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MessageReassembler.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ResponseReassembler.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PacketReceiver.cpp
  LIBS plat_base plat_fs plat_log plat_msg ZLIB::ZLIB OpenSSL::Crypto)
list(APPEND KVLM_PARTS net_core)
