# The card rules: card ids and functions, combinations and their comparison,
# the card-rules classes with their finders, and this game's table records.
kvlm_add_library(rules_cards
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CardFunctions.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CardCombination.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TableRecords.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CardRules.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CardRulesFinders.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MainGameRules.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MainGameRulesFinders.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MainGameRulesGroups.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MainGameRulesRecords.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MainGameRulesTurnFlow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MainGameRulesDeal.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MainGameRulesScore.cpp
  LIBS rules_table plat_profile)
list(APPEND KVLM_PARTS rules_cards)
