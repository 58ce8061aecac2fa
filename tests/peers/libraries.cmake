# The game-server peers as libraries: also included by fuzz/, whose build has
# no tests folder.
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED)
if(NOT TARGET peer_loopback)
  kvlm_add_library(peer_loopback SOURCES ${CMAKE_CURRENT_LIST_DIR}/Loopback.cpp)
endif()
if(NOT TARGET peer_wire)
  # Frames, stages and the game's records, written from the wire tables.
  kvlm_add_library(peer_wire
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/GameWire.cpp
      ${CMAKE_CURRENT_LIST_DIR}/RequestReader.cpp
      ${CMAKE_CURRENT_LIST_DIR}/GameProtocol.cpp
    LIBS plat_base plat_text ZLIB::ZLIB OpenSSL::Crypto)
  # Tables, seats, robots and whole games under the referee; no sockets.
  kvlm_add_library(peer_game_host
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/RobotChoice.cpp
      ${CMAKE_CURRENT_LIST_DIR}/GameHost.cpp
    LIBS peer_wire rules_cards)
endif()
