# The table host's side of remote play: requests checked as outside input
# before the referee applies them.
kvlm_add_library(rules_host
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/RemotePlay.cpp
  LIBS rules_cards)
list(APPEND KVLM_PARTS rules_host)
