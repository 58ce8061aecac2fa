# The table host's side of remote play (requests checked as outside input)
# and whole games played headless by robot chairs under the referee.
kvlm_add_library(rules_selfplay
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/RemotePlay.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SelfPlay.cpp
  LIBS rules_cards)
list(APPEND KVLM_PARTS rules_selfplay)
