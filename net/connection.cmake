# The network connection: sockets, the socket thread, requests and the
# notifications to the owner.
kvlm_add_library(net_conn
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/NetPeer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SocketUtils.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NetConnection.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NetConnectionReceive.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NetRequests.cpp
  LIBS net_core plat_msg plat_net)
list(APPEND KVLM_PARTS net_conn)
