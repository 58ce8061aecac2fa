# The card rules: card ids and functions, combinations and their comparison,
# the card-rules classes with their finders, and this game's table records.
kvlm_add_library(rules_cards
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CardFunctions.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CardCombination.cpp
  LIBS rules_table)
list(APPEND KVLM_PARTS rules_cards)
