# Proxy handshakes and sockets, base64 and adapter addresses. The handshake
# codec stands alone so its fuzz target needs no socket layer.
kvlm_add_library(net_proxy_handshake
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Base64.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProxyHandshake.cpp
  LIBS plat_base)
kvlm_add_library(net_proxy
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/AdapterAddresses.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AsyncSocket.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProxySocket.cpp
  LIBS net_proxy_handshake net_core plat_base plat_msg plat_net plat_netif)
list(APPEND KVLM_PARTS net_proxy)
