# Proxy handshakes and sockets, base64 and adapter addresses.
kvlm_add_library(net_proxy
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/AdapterAddresses.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AsyncSocket.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Base64.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProxyHandshake.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProxySocket.cpp
  LIBS net_core plat_base plat_msg plat_netif)
list(APPEND KVLM_PARTS net_proxy)
