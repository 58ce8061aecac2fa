# The allow-list decoder stands alone so its fuzz target needs no browser.
kvlm_add_library(net_allow_list
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/AllowList.cpp
  LIBS net_core plat_base plat_text OpenSSL::Crypto)
# The web views with their allow-list filter, and the wait bar.
kvlm_add_library(net_html
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/FixHtmlView.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HtmlCtrl.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WaitBar.cpp
  LIBS net_allow_list net_core plat_web plat_profile plat_fs plat_text plat_msg plat_display OpenSSL::Crypto)
list(APPEND KVLM_PARTS net_html)
